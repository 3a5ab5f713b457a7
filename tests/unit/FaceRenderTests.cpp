/*
 * Builds the whole 512 x 640 window face in a standalone component, using only the look-and-feel
 * classes and the embedded images, and snapshots it. The test then checks each control's rectangle
 * against the bare background and checks that transparent corners let the background show through.
 * It also writes the snapshot as a PNG and reads it back. FaceUnderTest sets the processor's pin
 * lights before it creates each pin look, so the lit and unlit thumbs both appear in the picture.
 */
#include "CustomLookAndFeel_EnableBtn.h"
#include "CustomLookAndFeel_NoticationBtn.h"
#include "CustomLookAndFeel_ResetBtn.h"
#include "CustomLookAndFeel_RotarySlider.h"
#include "CustomLookAndFeel_Slider.h"
#include "KorvaneAudioProcessor.h"
#include "KorvaneImages.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Decodes through the image cache, so paint and every readout call reuse the image that was
// decoded the first time.
juce::Image load (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

/** The whole window face, built from the look-and-feel classes and images alone: every control at its place,
    with sample values, lights and readouts, so that the artwork can be judged together. */
class FaceUnderTest : public juce::Component
{
public:
    // The processor is used only to set pin lights and to hand to each pin look, so it must be the
    // same object the test keeps alive for the whole life of the face.
    explicit FaceUnderTest (KorvaneAudioProcessor& processor)
    {
        // This size matches the rectangle the background is drawn into and the size the snapshot
        // asserts.
        setSize (512, 640);

        // The enable look picks its frame from the toggle state, so switching it on shows the lit
        // frame.
        enableButton.setToggleState (true, juce::dontSendNotification);
        enableButton.setLookAndFeel (&enableLook);
        enableButton.setBounds (13, 11, 44, 44);
        addAndMakeVisible (enableButton);

        // These are slider positions on the 0 to 1 range, and the rotary look picks its frame from
        // them; 0.64 gives frame 3, as in the knob test.
        const double knobValues[] = { 0.0, 0.64, 1.0, 1.0, 0.5 };
        for (int k = 0; k < 5; ++k)
        {
            // The vector holds unique_ptrs so each slider keeps its address when the vector grows,
            // which matters because the slider is registered as a child by address.
            auto& knob = *knobs.emplace_back (std::make_unique<juce::Slider>());
            auto& look = *knobLooks.emplace_back (std::make_unique<CustomLookAndFeel_RotarySlider>());
            knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            knob.setRange (0.0, 1.0, 0.001);
            knob.setValue (knobValues[k], juce::dontSendNotification);
            knob.setLookAndFeel (&look);
            // The knobs are 98 px apart: k = 0 starts at x 23 and k = 4 at x 415, so the last one
            // ends at 489.
            knob.setBounds (23 + 98 * k, 473, 74, 74);
            addAndMakeVisible (knob);
        }

        // A soft knee: pins follow the input up to -18 dB and flatten above it; the lower four are lit.
        const double pinValues[] = { 0.0, 0.111, 0.222, 0.333, 0.444, 0.5, 0.55, 0.6, 0.63, 0.65 };
        // pinValues has ten entries, so this loop relies on numPins being at most ten.
        for (int i = 0; i < KorvaneAudioProcessor::numPins; ++i)
        {
            // The light is stored before the look is made, and it overrides the processor's
            // default of lighting only the third pin; here pins 0 to 3 are lit and the rest are
            // dark.
            processor.pinLeds[(size_t) i].store (i < 4 ? 1 : 0);
            auto& pin = *pins.emplace_back (std::make_unique<juce::Slider>());
            auto& look = *pinLooks.emplace_back (std::make_unique<CustomLookAndFeel_Slider> (processor, i));
            pin.setSliderStyle (juce::Slider::LinearVertical);
            pin.setRange (0.0, 1.0, 0.001);
            pin.setValue (pinValues[i], juce::dontSendNotification);
            pin.setLookAndFeel (&look);
            // The pins are 38 px apart, from x 72 to x 414, all at y 135 and 320 px tall.
            pin.setBounds (72 + 38 * i, 135, 28, 320);
            addAndMakeVisible (pin);
        }

        // The logo and the badge get the same images because an image button only calls its
        // drawing when it has a valid image; the badge's look paints a disc over that.
        const auto logo = load (KorvaneImages::logoImage, KorvaneImages::logoImageSize);
        for (auto* button : { &logoButton, &badge })
        {
            button->setImages (false, false, false, logo, 1.0f, juce::Colours::transparentBlack, logo, 1.0f,
                               juce::Colours::transparentBlack, logo, 1.0f, juce::Colours::transparentBlack, 0.0f);
            addAndMakeVisible (*button);
        }
        // The logo button takes the image's own size, which the test's 289 x 50 logo rectangle
        // must match.
        logoButton.setBounds (212, 11, logo.getWidth(), logo.getHeight());
        badge.setLookAndFeel (&badgeLook);
        badge.setBounds (482, 6, 24, 24);

        resetButton.setLookAndFeel (&resetLook);
        resetButton.setBounds (214, 89, 86, 32);
        addAndMakeVisible (resetButton);
    }

    // Clears every custom look from the controls that were given one before the members are
    // destroyed; the logo button never had one.
    ~FaceUnderTest() override
    {
        for (auto& knob : knobs)
            knob->setLookAndFeel (nullptr);
        for (auto& pin : pins)
            pin->setLookAndFeel (nullptr);
        enableButton.setLookAndFeel (nullptr);
        badge.setLookAndFeel (nullptr);
        resetButton.setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // The background is stretched from its own size onto 512 x 640; the test compares the
        // snapshot with the unscaled background at the same coordinates.
        const auto background = load (KorvaneImages::backgroundImage, KorvaneImages::backgroundImageSize);
        g.drawImage (background, 0, 0, 512, 640, 0, 0, background.getWidth(), background.getHeight());

        // These are fixed sample strings, and they don't depend on the knob values.
        const char* readouts[] = { "-20.0", "64.0", "100.1", "315.0", "0.0" };
        for (int k = 0; k < 5; ++k)
            drawReadout (g, 20 + 98 * k, readouts[k]);
    }

private:
    // Glyphs right-aligned in five places from x, as the readouts under the knobs show them.
    static void drawReadout (juce::Graphics& g, int x, const juce::String& text)
    {
        // The strip stacks eleven equal cells vertically: digits 0 to 9 at cells 0 to 9 and the
        // minus sign at cell 10.
        const auto strip = load (KorvaneImages::digitStripImage, KorvaneImages::digitStripImageSize);
        const auto point = load (KorvaneImages::decimalPointImage, KorvaneImages::decimalPointImageSize);
        const auto cellWidth = strip.getWidth();
        const auto cellHeight = strip.getHeight() / 11;

        // Right-aligns the text as if every character were a full cell, then advances by each
        // previous glyph's real width. For "64.0", the pen starts at x + cellWidth; '4' goes one
        // cell later, '.' one more cell later, and '0' only one point width after the '.'.
        auto pen = x + (5 - text.length()) * cellWidth;
        for (int j = 0; j < text.length(); ++j)
        {
            if (j > 0)
                pen += text[j - 1] == '.' ? point.getWidth() : cellWidth;

            // Only digits, '-' and '.' reach this code, because the strings come from the fixed
            // readouts array.
            const auto c = text[j];
            if (c == '.')
                g.drawImage (point, pen, 576, point.getWidth(), point.getHeight(), 0, 0, point.getWidth(),
                             point.getHeight());
            else
                g.drawImage (strip, pen, 576, cellWidth, cellHeight, 0, (c == '-' ? 10 : c - '0') * cellHeight,
                             cellWidth, cellHeight);
        }
    }

    // The looks are declared before the controls, so they are built first and destroyed after the
    // controls that use them.
    CustomLookAndFeel_EnableBtn enableLook;
    CustomLookAndFeel_NoticationBtn badgeLook;
    CustomLookAndFeel_ResetBtn resetLook;
    std::vector<std::unique_ptr<CustomLookAndFeel_RotarySlider>> knobLooks;
    std::vector<std::unique_ptr<CustomLookAndFeel_Slider>> pinLooks;

    juce::ToggleButton enableButton;
    std::vector<std::unique_ptr<juce::Slider>> knobs, pins;
    juce::ImageButton logoButton, badge;
    juce::TextButton resetButton;
};

// Returns at the first pixel that differs. An empty area returns false, and the area must lie
// inside both images.
bool differsFromBackgroundWithin (const juce::Image& face, const juce::Image& background, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (face.getPixelAt (x, y) != background.getPixelAt (x, y))
                return true;
    return false;
}
} // namespace

TEST (Face, RendersEveryControlAtItsPlaceIntoAPng)
{
    KorvaneAudioProcessor processor;
    FaceUnderTest face (processor);

    // A scale of 1.0 with clipping to the component's bounds gives a 512 x 640 image, which the
    // next two asserts require.
    const auto image = face.createComponentSnapshot (face.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 512);
    ASSERT_EQ (image.getHeight(), 640);

    const auto background = load (KorvaneImages::backgroundImage, KorvaneImages::backgroundImageSize);

    struct Place
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };
    // These rectangles repeat the constructor's bounds by hand, so moving a control in one place
    // without the other makes the check fail.
    std::vector<Place> places = { { "enable", { 13, 11, 44, 44 } },
                                  { "reset", { 214, 89, 86, 32 } },
                                  { "logo", { 212, 11, 289, 50 } },
                                  { "badge", { 482, 6, 24, 24 } } };
    for (int k = 0; k < 5; ++k)
    {
        places.push_back ({ "knob", { 23 + 98 * k, 473, 74, 74 } });
        // Each readout box is 72 x 22 at y 576, starting at x 20 + 98k, three px left of its knob.
        places.push_back ({ "readout", { 20 + 98 * k, 576, 72, 22 } });
    }
    for (int i = 0; i < 10; ++i)
        places.push_back ({ "pin", { 72 + 38 * i, 135, 28, 320 } });

    // EXPECT rather than ASSERT, so every missing control is reported by name in a single run.
    for (const auto& place : places)
        EXPECT_TRUE (differsFromBackgroundWithin (image, background, place.bounds)) << place.name << " not drawn";

    // The transparent corners of the knob and the logo show the face beneath, not black.
    for (const auto corner : { juce::Point<int> (23, 473), juce::Point<int> (212, 11), juce::Point<int> (500, 60) })
    {
        // The points are the knob's top-left corner, the logo's top-left corner, and (500, 60),
        // the logo's bottom-right pixel inside 212..500 by 11..60. The brightness check rules out
        // black showing through.
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y), background.getPixelAt (corner.x, corner.y));
        EXPECT_GT (image.getPixelAt (corner.x, corner.y).getBrightness(), 0.05f);
    }

    const auto file = juce::File (KORVANE_TEST_OUTPUT_DIR).getChildFile ("korvane-face.png");
    // FileOutputStream appends to an existing file, so the old PNG is deleted first to make the
    // read-back check only this run's bytes.
    file.deleteFile();
    {
        // The inner scope closes the stream, so the bytes are flushed before the file is loaded
        // again.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
    // A file that fails to decode loads as a null image whose size is zero, so the size checks
    // catch a bad write.
    const auto written = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (written.getWidth(), 512);
    EXPECT_EQ (written.getHeight(), 640);
    std::cout << "Face written to " << file.getFullPathName() << std::endl;
}
