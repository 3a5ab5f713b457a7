/*
 * Unit tests for each custom look-and-feel on its own. Each test paints a control, or calls one
 * draw method directly, onto a clear canvas. It then compares the result with a frame cut from the
 * matching embedded image strip, using the ImageTestHelpers checks for where a frame shows and
 * whether the rest of the canvas stays clear. Table-driven tests feed rows through one configured
 * control, with a trace for each row. Tests that attach a look to a stack-local control detach it
 * before they return.
 */
#include "CustomLookAndFeel_EnableBtn.h"
#include "CustomLookAndFeel_NoticationBtn.h"
#include "CustomLookAndFeel_ResetBtn.h"
#include "CustomLookAndFeel_RotarySlider.h"
#include "CustomLookAndFeel_Slider.h"
#include "ImageTestHelpers.h"
#include "KorvaneAudioProcessor.h"
#include "KorvaneImages.h"

#include <gtest/gtest.h>

using namespace ImageTestHelpers;

namespace
{
juce::Image load (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// The canvas is taken by value and returned, so the caller gets the painted image; the component
// is drawn at the canvas origin whatever its own position.
juce::Image paintComponent (juce::Component& component, juce::Image canvas)
{
    juce::Graphics g (canvas);
    component.paintEntireComponent (g, true);
    return canvas;
}

/** A pin slider set up as the editor sets it up: vertical, 0 to 1 in steps of 0.001, 28 x 320, with the
    framework's default text box, which gets no room at this width. */
struct PinSlider
{
    // The look is declared before the slider, so it is built first and outlives the slider's use
    // of it, and the destructor detaches it.
    PinSlider (KorvaneAudioProcessor& processor, int pinIndex)
        : lookAndFeel (processor, pinIndex)
    {
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setRange (0.0, 1.0, 0.001);
        slider.setBounds (0, 0, 28, 320);
        slider.setLookAndFeel (&lookAndFeel);
    }

    ~PinSlider() { slider.setLookAndFeel (nullptr); }

    CustomLookAndFeel_Slider lookAndFeel;
    juce::Slider slider;
};
} // namespace

// The rows fit frame = floor(position × 1080) mod 4. For example, 0.15 × 1080 = 162 gives frame 2,
// and 0.02 × 1080 = 21.6 gives frame 1, where a per-thousand step would give 20 and frame 0.
TEST (KnobLookAndFeel, StepsAFrameEvery1080thOfTheRange)
{
    const struct
    {
        float position;
        int frame;
    } rows[] = { { 0.0f, 0 },
                 { 0.001f, 1 },
                 { 0.003f, 3 },
                 { 0.004f, 0 },
                 { 0.15f, 2 },
                 { 0.5f, 0 },
                 { 0.64f, 3 },
                 { 1.0f, 0 },
                 // A frame per 1/1080, not per 1/1000, of the range: these two tell them apart.
                 { 0.02f, 1 },
                 { 0.999f, 2 } };

    CustomLookAndFeel_RotarySlider lookAndFeel;
    juce::Slider slider;
    const auto knob = load (KorvaneImages::knobImage, KorvaneImages::knobImageSize);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.position);
        // The canvas is the size of a frame, so only a frame drawn exactly at (0, 0) can match.
        auto canvas = clearCanvas (74, 74);
        {
            juce::Graphics g (canvas);
            // The origin, angles and slider are not used: the frame fills the control from its corner.
            lookAndFeel.drawRotarySlider (g, 5, 7, 74, 74, row.position, 1.0f, 5.0f, slider);
        }

        // This stays -1 when no frame matches; if several frames matched, the last one checked
        // would win.
        int shown = -1;
        for (int frame = 0; frame < 4; ++frame)
            if (showsAt (canvas, frameOf (knob, frame, 74), 0, 0))
                shown = frame;

        EXPECT_EQ (shown, row.frame);
    }
}

// The thumb is 37 px tall in a 320 px slider, so its top runs from 7 at value 1 to 265 at value 0,
// and 7 + 0.5 × 258 = 136 at the middle. It is lit only when its own light is 1: the rows with 2
// and 255 stay dark.
TEST (PinSliderLookAndFeel, DrawsOnlyTheThumbLitByItsOwnLight)
{
    const struct
    {
        double value;
        std::uint8_t ownLight;
        std::uint8_t otherLights;
        int top;
        bool lit;
    } rows[] = {
        { 1.0, 0, 1, 7, false },  { 1.0, 1, 0, 7, true },    { 0.5, 1, 1, 136, true },    { 0.5, 0, 1, 136, false },
        { 0.0, 1, 0, 265, true }, { 0.0, 2, 1, 265, false }, { 0.0, 255, 1, 265, false },
    };

    KorvaneAudioProcessor processor;
    const int pinIndex = 3;
    PinSlider pin (processor, pinIndex);
    const auto thumb = load (KorvaneImages::pinThumbImage, KorvaneImages::pinThumbImageSize);

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("value " + std::to_string (row.value) + ", light " + std::to_string (row.ownLight));
        // The other pins get the opposite light, so a look that read the wrong index would show
        // the wrong frame.
        for (int i = 0; i < KorvaneAudioProcessor::numPins; ++i)
            processor.pinLeds[(size_t) i].store (i == pinIndex ? row.ownLight : row.otherLights);
        pin.slider.setValue (row.value, juce::dontSendNotification);

        const auto canvas = paintComponent (pin.slider, clearCanvas (28, 320));

        EXPECT_TRUE (showsAt (canvas, frameOf (thumb, row.lit ? 1 : 0, 37), 0, row.top));
        // Nothing else: no track, no background, no text box.
        EXPECT_TRUE (isClearOutside (canvas, { 0, row.top, 28, 37 }));
    }
}

// For styles other than LinearVertical, the pin look should draw exactly what a plain
// LookAndFeel_V3 draws, and that drawing must not be empty.
TEST (PinSliderLookAndFeel, LeavesOtherStylesToTheFramework)
{
    KorvaneAudioProcessor processor;
    PinSlider pin (processor, 0);
    juce::LookAndFeel_V3 framework;

    for (auto style : { juce::Slider::LinearHorizontal, juce::Slider::TwoValueVertical })
    {
        auto ours = clearCanvas (320, 320);
        auto theirs = clearCanvas (320, 320);
        {
            juce::Graphics g (ours);
            // The arguments are bounds 0, 9, 28, 302, slider position 100, and track ends 9 and
            // 311.
            pin.lookAndFeel.drawLinearSliderThumb (g, 0, 9, 28, 302, 100.0f, 9.0f, 311.0f, style, pin.slider);
        }
        {
            juce::Graphics g (theirs);
            framework.drawLinearSliderThumb (g, 0, 9, 28, 302, 100.0f, 9.0f, 311.0f, style, pin.slider);
        }
        EXPECT_TRUE (showsAt (ours, theirs, 0, 0));
        EXPECT_FALSE (isClearOutside (ours, {})) << "the framework's thumb was drawn";
    }
}

TEST (PinSliderLookAndFeel, KeepsTheThumbAtTheTopWhenTheTrackHasNoLength)
{
    KorvaneAudioProcessor processor;
    PinSlider pin (processor, 0);
    const auto thumb = load (KorvaneImages::pinThumbImage, KorvaneImages::pinThumbImageSize);

    auto canvas = clearCanvas (28, 320);
    {
        juce::Graphics g (canvas);
        // Setting minimum and maximum both to 0 gives the track no length; pin 0's light starts at
        // 0, so the unlit frame is expected at the top.
        pin.lookAndFeel.drawLinearSlider (g, 0, 0, 28, 302, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, pin.slider);
    }
    EXPECT_TRUE (showsAt (canvas, frameOf (thumb, 0, 37), 0, 0));
}

// Every combination of toggle state and hover or press state is checked, so the frame must depend
// on the toggle state alone.
TEST (EnableLookAndFeel, ShowsTheFrameOfTheToggleStateOnly)
{
    CustomLookAndFeel_EnableBtn lookAndFeel;
    juce::ToggleButton button;
    button.setBounds (0, 0, 44, 44);
    button.setLookAndFeel (&lookAndFeel);
    const auto image = load (KorvaneImages::enableImage, KorvaneImages::enableImageSize);

    for (auto toggled : { false, true })
        for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            SCOPED_TRACE (std::to_string (toggled) + " in state " + std::to_string ((int) state));
            button.setToggleState (toggled, juce::dontSendNotification);
            button.setState (state);

            const auto canvas = paintComponent (button, clearCanvas (44, 44));
            EXPECT_TRUE (showsAt (canvas, frameOf (image, toggled ? 1 : 0, 44), 0, 0));
        }

    button.setLookAndFeel (nullptr);
}

TEST (EnableLookAndFeel, IgnoresTheBoxTheFrameworkProposes)
{
    CustomLookAndFeel_EnableBtn lookAndFeel;
    juce::ToggleButton button;
    const auto image = load (KorvaneImages::enableImage, KorvaneImages::enableImageSize);

    auto canvas = clearCanvas (60, 60);
    {
        juce::Graphics g (canvas);
        // A ticked box of 16.5 px at (4, 14.5) is proposed, but the look must draw the full 44 px
        // lit frame at the origin and nothing outside it.
        lookAndFeel.drawTickBox (g, button, 4.0f, 14.5f, 16.5f, 16.5f, true, false, true, true);
    }
    EXPECT_TRUE (showsAt (canvas, frameOf (image, 1, 44), 0, 0));
    EXPECT_TRUE (isClearOutside (canvas, { 0, 0, 44, 44 }));
}

// The pressed frame follows the button state alone: a toggled button still shows frame 0 unless it
// is down.
TEST (ResetLookAndFeel, ShowsThePressedFrameOnlyWhileDown)
{
    const struct
    {
        juce::Button::ButtonState state;
        bool toggled;
        int frame;
    } rows[] = {
        { juce::Button::buttonNormal, false, 0 }, { juce::Button::buttonOver, false, 0 },
        { juce::Button::buttonDown, false, 1 },   { juce::Button::buttonNormal, true, 0 },
        { juce::Button::buttonDown, true, 1 },
    };

    CustomLookAndFeel_ResetBtn lookAndFeel;
    juce::TextButton button;
    button.setBounds (0, 0, 86, 32);
    button.setLookAndFeel (&lookAndFeel);
    const auto image = load (KorvaneImages::resetImage, KorvaneImages::resetImageSize);

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("state " + std::to_string ((int) row.state) + ", toggled " + std::to_string (row.toggled));
        button.setToggleState (row.toggled, juce::dontSendNotification);
        button.setState (row.state);

        const auto canvas = paintComponent (button, clearCanvas (86, 32));
        EXPECT_TRUE (showsAt (canvas, frameOf (image, row.frame, 32), 0, 0));
    }

    button.setLookAndFeel (nullptr);
}

TEST (BadgeLookAndFeel, DrawsARedDiscWithAWhiteMarkInEveryState)
{
    CustomLookAndFeel_NoticationBtn lookAndFeel;
    juce::ImageButton button;
    button.setBounds (0, 0, 24, 24);
    button.setLookAndFeel (&lookAndFeel);
    // The button needs a valid image for the framework to call the drawing at all; the badge never shows it.
    const auto logo = load (KorvaneImages::logoImage, KorvaneImages::logoImageSize);
    button.setImages (false, false, false, logo, 1.0f, juce::Colours::transparentBlack, logo, 1.0f,
                      juce::Colours::transparentBlack, logo, 1.0f, juce::Colours::transparentBlack, 0.0f);

    // An opaque colour that is neither red nor white, so any pixel left unpainted is easy to tell
    // apart.
    const juce::Colour behind (0xff2040a0);
    const juce::Colour white (0xffffffff), red (0xffff0000);

    for (auto toggled : { false, true })
        for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            SCOPED_TRACE (std::to_string (toggled) + " in state " + std::to_string ((int) state));
            button.setToggleState (toggled, juce::dontSendNotification);
            button.setState (state);

            // The canvas is cleared to the backdrop first, then replaced by the painted copy that
            // paintComponent returns.
            juce::Image canvas (juce::Image::ARGB, 24, 24, true);
            canvas.clear (canvas.getBounds(), behind);
            canvas = paintComponent (button, canvas);

            // The probes run down the centre column: white bar at y 8, red gap at y 15, white dot
            // at y 18, plus a corner pixel outside the disc and a pixel on the disc's left edge.
            EXPECT_EQ (canvas.getPixelAt (12, 8), white) << "the bar";
            EXPECT_EQ (canvas.getPixelAt (12, 15), red) << "between bar and dot";
            EXPECT_EQ (canvas.getPixelAt (12, 18), white) << "the dot";
            EXPECT_EQ (canvas.getPixelAt (1, 1), behind) << "outside the disc";
            EXPECT_EQ (canvas.getPixelAt (3, 12), red) << "the disc's left side";
        }

    button.setLookAndFeel (nullptr);
}
