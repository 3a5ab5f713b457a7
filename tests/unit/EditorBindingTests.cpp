/*
 * Drives the plugin editor through EditorProbe and checks how its controls talk to the processor.
 * Knobs, pins, the enable switch and the reset button must send values and gesture pairs in the
 * expected order, and one tick must bring every control back to its parameter without sending
 * anything. The readouts must draw values as glyph images that match printf rounding cut to five
 * places. GestureCounter records listener callbacks as a string of letters, while HostView
 * collects the changes the host receives. expectedReadout builds a reference image from the
 * embedded background, digit strip and decimal point, which ImageTestHelpers::showsAt compares
 * against a snapshot.
 */
#include "EditorProbe.h"
#include "HostView.h"
#include "ImageTestHelpers.h"
#include "KorvaneImages.h"
#include "ScopedLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Host index that the enable test expects its single change to carry.
constexpr int enableIndex = 0;

// Linear search over the processor's parameters by name, cut to 100 characters; it returns -1 when
// no name matches.
int hostIndexOf (const KorvaneAudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter->getParameterIndex();
    return -1;
}

// Centre of the component's own bounds, used as the start point of drags and clicks.
juce::Point<float> centreOf (const juce::Component& component)
{
    return component.getLocalBounds().getCentre().toFloat();
}

/** Counts the begin and end gestures separately, which HostView adds up. */
class GestureCounter : public juce::AudioProcessorListener
{
public:
    // Registers in the constructor and unregisters in the destructor, so only callbacks made
    // during its lifetime are recorded. Tests build it after their set-up, so set-up values never
    // appear in the order.
    explicit GestureCounter (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~GestureCounter() override { processor.removeListener (this); }

    // Each callback appends one letter: "v" per value, "b" per gesture begin, "e" per gesture end.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { order += "v"; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { order += "b"; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { order += "e"; }

    /** "b", then one "v" per value, then "e"; values squeezed to one "v". */
    juce::String shape() const
    {
        // Runs of "v" collapse to one while other letters stay. For example, "bvvve" becomes "bve"
        // and "bvevve" becomes "bveve".
        juce::String squeezed;
        for (auto c : order)
            if (! (c == 'v' && squeezed.endsWithChar ('v')))
                squeezed << juce::String::charToString (c);
        return squeezed;
    }

    // Public so tests can compare the exact sequence or clear it between steps.
    juce::String order;

private:
    // Held by reference, so the processor must outlive the counter.
    juce::AudioProcessor& processor;
};
} // namespace

// For each knob: start at 0, drag up a quarter of the pixels listed for the full range, and expect
// one begin, values, end sequence. Every host change must be on the knob's own index and on the
// grid, and the value must end near 0.25. A second, longer drag must clamp at 1.
TEST (EditorBinding, AKnobDragIsOneGestureOfGridValuesAndItsSensitivityIsPerKnob)
{
    const struct
    {
        const char* name;
        // Drag distance in pixels that should move the value from 0 to 1; Release is listed at
        // twice the others.
        int pixelsForFullRange;
    } knobs[] = { { "Input", 500 }, { "Shape", 500 }, { "Attack", 500 }, { "Release", 1000 }, { "Output", 500 } };

    for (const auto& row : knobs)
    {
        // A fresh processor for each knob keeps one row's drags from affecting the next.
        KorvaneAudioProcessor processor;
        EditorProbe probe (processor);
        auto& knob = probe.slider (row.name);
        const auto index = hostIndexOf (processor, row.name);
        auto* parameter = processor.getParameters()[index];
        parameter->setValueNotifyingHost (0.0f);
        // The tick shows the 0 on the knob before the drag, and happens before HostView and
        // GestureCounter exist so it is not counted.
        probe.tick();

        HostView host (processor);
        GestureCounter gestures (processor);
        const auto start = centreOf (knob);

        // A quarter of the range straight up.
        const auto quarter = (float) row.pixelsForFullRange / 4.0f;
        EditorProbe::drag (knob, start, start.translated (0.0f, -quarter), 25);

        EXPECT_EQ (gestures.shape(), "bve") << row.name;
        ASSERT_FALSE (host.changes.empty()) << row.name;
        for (const auto& change : host.changes)
        {
            EXPECT_EQ (change.index, index) << row.name;
            EXPECT_TRUE (isOnGrid (change.value)) << row.name << " " << change.value;
        }
        EXPECT_NEAR (parameter->getValue(), 0.25f, 0.0015f) << row.name;

        // The rest of the way and beyond: the value stops at the end of the range.
        EditorProbe::drag (knob, start, start.translated (quarter * 2.0f, -quarter * 2.0f), 10);
        EXPECT_FLOAT_EQ (parameter->getValue(), 1.0f) << row.name;
    }
}

TEST (EditorBinding, APinFollowsTheMouseAtOnceAKnobOnlyWhenDragged)
{
    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);
    probe.tick();

    auto& pin = probe.slider ("-18dB");
    auto* pinParameter = processor.pinParameters[4];
    // Pixel midpoint between the slider positions of 0 and 1, used as the y of the click, so the
    // pin should land near 0.5.
    const auto halfWay = (pin.getPositionOfValue (0.0) + pin.getPositionOfValue (1.0)) / 2.0f;

    GestureCounter gestures (processor);
    EditorProbe::click (pin, { 14.0f, halfWay });
    EXPECT_NEAR (pinParameter->get(), 0.5f, 0.002f);
    EXPECT_EQ (gestures.shape(), "bve");

    EditorProbe::click (pin, { 14.0f, pin.getPositionOfValue (1.0) });
    EXPECT_FLOAT_EQ (pinParameter->get(), 1.0f);

    // A pin has no double-click value: the second click only lands where the first did.
    EditorProbe::doubleClick (pin, { 14.0f, pin.getPositionOfValue (0.25) });
    EXPECT_NEAR (pinParameter->get(), 0.25f, 0.002f);

    auto& knob = probe.slider ("Attack");
    const auto before = processor.attackParameter->get();
    HostView host (processor);
    // Two clicks at different points with no drag between them; the knob must keep its value and
    // send the host nothing.
    EditorProbe::click (knob, { 5.0f, 5.0f });
    EditorProbe::click (knob, { 70.0f, 70.0f });
    EXPECT_EQ (processor.attackParameter->get(), before);
    EXPECT_TRUE (host.changes.empty());
}

// Every knob is first pushed to 0.9, then double-clicked or alt-clicked. Each must return to the
// value listed for it, ending with a gesture end.
TEST (EditorBinding, DoubleClickAndAltClickReturnTheKnobsOwnValues)
{
    const struct
    {
        const char* name;
        float value;
    } knobs[] = { { "Input", 0.5f }, { "Shape", 0.64f }, { "Attack", 0.15f }, { "Release", 0.2f }, { "Output", 0.5f } };

    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);

    for (const auto& row : knobs)
    {
        auto& knob = probe.slider (row.name);
        auto* parameter = processor.getParameters()[hostIndexOf (processor, row.name)];

        // Both ways are tried per knob. The value is reset to 0.9 and ticked each time, so the
        // knob always starts away from its target.
        for (const bool alt : { false, true })
        {
            parameter->setValueNotifyingHost (0.9f);
            probe.tick();
            GestureCounter gestures (processor);

            if (alt)
                EditorProbe::click (
                    knob, centreOf (knob),
                    juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier));
            else
                EditorProbe::doubleClick (knob, centreOf (knob));

            EXPECT_NEAR (parameter->getValue(), row.value, 1e-6) << row.name << (alt ? " alt" : " double");
            // The last callback must be a gesture end, so no gesture is left open after the
            // return.
            EXPECT_EQ (gestures.order.getLastCharacter(), 'e') << row.name;
        }
    }

    // Shape's knob value is not its parameter's default.
    EXPECT_NEAR (processor.shapeParameter->get(), 0.64f, 1e-6);
    processor.releaseParameter->setValueNotifyingHost (0.1f);
    // The double-click value stays as set; moving the parameter to 0.1 must not make it the new
    // return value.
    EXPECT_NE (probe.slider ("Release").getDoubleClickReturnValue(), 0.1);
}

// Reset must send ten value changes, one per pin, at host indices 6 to 15 and with no gesture. Two
// rounds check that a second reset, with the pins already on the line, still sends all ten.
TEST (EditorBinding, ResetDrawsAStraightLineWithTenNotificationsAndNoGesture)
{
    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);
    // Steps of 0.111 per pin, so pin 9 gets 0.999, not 1.0.
    const float expected[] = { 0.0f, 0.111f, 0.222f, 0.333f, 0.444f, 0.555f, 0.666f, 0.777f, 0.888f, 0.999f };

    for (int round = 0; round < 2; ++round)
    {
        HostView host (processor);
        probe.reset().triggerClick();
        // Runs the message loop for 20 ms so anything the click posts is delivered before the
        // records are read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (host.gestures, 0) << "round " << round;
        ASSERT_EQ (host.changes.size(), 10u) << "round " << round;
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (host.changes[(size_t) i].index, 6 + i);
            EXPECT_NEAR (processor.pinParameters[(size_t) i]->get(), expected[i], 1e-6) << "pin " << i;
        }
    }
}

TEST (EditorBinding, EnableClickIsAGesturePairWithAtMostOneValue)
{
    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);
    probe.tick();
    const auto clickEnable = [&probe]
    {
        probe.enable().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };

    {
        GestureCounter gestures (processor);
        HostView host (processor);
        clickEnable();
        EXPECT_EQ (gestures.order, "bve");
        ASSERT_EQ (host.changes.size(), 1u);
        EXPECT_EQ (host.changes[0].index, enableIndex);
        // One click from the on state sends 0.0, the only value in the pair.
        EXPECT_EQ (host.changes[0].value, 0.0f);
        EXPECT_FALSE (processor.enableParameter->get());
    }

    // The host switched it back on less than a tick ago, so the switch still shows off and the click asks for
    // what the parameter already holds: only the gesture pair goes out.
    processor.enableParameter->setValueNotifyingHost (1.0f);
    {
        GestureCounter gestures (processor);
        clickEnable();
        EXPECT_EQ (gestures.order, "be");
        EXPECT_TRUE (probe.enable().getToggleState());
        EXPECT_TRUE (processor.enableParameter->get());
    }

    // A tick after each host change moves the switch to match, in both directions.
    processor.enableParameter->setValueNotifyingHost (0.0f);
    probe.tick();
    EXPECT_FALSE (probe.enable().getToggleState());
    processor.enableParameter->setValueNotifyingHost (1.0f);
    probe.tick();
    EXPECT_TRUE (probe.enable().getToggleState());
}

TEST (EditorRefresh, OneTickBringsEveryControlToItsParameterAndSendsNothing)
{
    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);

    // Compares the switch and all fifteen sliders with their parameters; pins are found by their
    // parameter's name.
    const auto expectControlsFollow = [&] (const char* when)
    {
        EXPECT_EQ (probe.enable().getToggleState(), processor.enableParameter->get()) << when;
        const std::pair<const char*, juce::AudioParameterFloat*> knobs[] = {
            { "Input", processor.inputParameter },   { "Shape", processor.shapeParameter },
            { "Attack", processor.attackParameter }, { "Release", processor.releaseParameter },
            { "Output", processor.outputParameter },
        };
        for (const auto& [name, parameter] : knobs)
            EXPECT_NEAR (probe.slider (name).getValue(), (double) parameter->get(), 1e-6) << when << " " << name;
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR (probe.slider (processor.pinParameters[(size_t) i]->getName (100)).getValue(),
                         (double) processor.pinParameters[(size_t) i]->get(), 1e-6)
                << when << " pin " << i;
    };

    juce::MemoryBlock state;
    // Saves a state that differs from the default program in both program and enable, so the
    // restore below has something to change.
    processor.setCurrentProgram (3);
    processor.enableParameter->setValueNotifyingHost (0.0f);
    processor.getStateInformation (state);

    {
        HostView host (processor);
        GestureCounter gestures (processor);
        probe.tick();
        expectControlsFollow ("after a program change");

        processor.setCurrentProgram (1);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        // Records are cleared after the restore, so only what the ticks send is checked. Two ticks
        // show that neither the catching-up tick nor the following one sends anything.
        host.clear();
        gestures.order.clear();
        probe.tick();
        probe.tick();
        expectControlsFollow ("after a restored state");
        EXPECT_TRUE (host.changes.empty());
        EXPECT_TRUE (gestures.order.isEmpty());
    }
}

TEST (EditorRefresh, ShowsTheBadgeAndRepaintsOnlyWhileShowing)
{
    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);

    // With the flag set but the editor not on screen, the tick must still update the slider and
    // keep the badge hidden.
    probe.editor->updateAvailable = true;
    processor.inputParameter->setValueNotifyingHost (1.0f);
    probe.tick();
    EXPECT_FALSE (probe.editor->isShowing());
    EXPECT_FALSE (probe.badge().isVisible());
    EXPECT_DOUBLE_EQ (probe.slider ("Input").getValue(), 1.0);

    probe.editor->addToDesktop (0);
    probe.editor->setVisible (true);
    // Runs the loop for 100 ms after putting the editor on the desktop, so it is showing before
    // the next tick.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_TRUE (probe.editor->isShowing());

    probe.tick();
    EXPECT_TRUE (probe.badge().isVisible());

    probe.editor->updateAvailable = false;
    probe.tick();
    EXPECT_FALSE (probe.badge().isVisible());

    // With the flag set again but the editor hidden, the tick must leave the badge hidden.
    probe.editor->updateAvailable = true;
    probe.editor->setVisible (false);
    probe.tick();
    EXPECT_FALSE (probe.badge().isVisible());
    probe.editor->removeFromDesktop();
}

namespace
{
juce::Image image (const char* data, int size)
{
    // ImageCache keeps decoded images, so each call for the same embedded data does not decode it
    // again.
    return juce::ImageCache::getFromMemory (data, size);
}

/** What a readout box and the 8 pixels after it should show: the background with the text's glyphs side by side
    from `start`, by default so that they end at x + 72. */
juce::Image expectedReadout (int k, const juce::String& text, int start = -1)
{
    const auto background = image (KorvaneImages::backgroundImage, KorvaneImages::backgroundImageSize);
    const auto strip = image (KorvaneImages::digitStripImage, KorvaneImages::digitStripImageSize);
    const auto point = image (KorvaneImages::decimalPointImage, KorvaneImages::decimalPointImageSize);

    std::vector<juce::Image> glyphs;
    auto width = 0;
    for (const auto c : text)
    {
        // A "." takes the decimal-point image and a "-" takes frame 10 of the strip; digits take
        // frame c - '0'.
        glyphs.push_back (c == '.' ? point : ImageTestHelpers::frameOf (strip, c == '-' ? 10 : (int) (c - '0'), 22));
        width += glyphs.back().getWidth();
    }

    // 80 by 22: the 72-pixel box plus the 8 pixels after it.
    juce::Image canvas (juce::Image::ARGB, 80, 22, true);
    juce::Graphics g (canvas);
    // Shifts the background so the canvas shows the area under readout k, at x 20 + 98 * k and y
    // 576; for k = 2 that is x 216.
    g.drawImageAt (background, -(20 + 98 * k), -576);

    // Without a start, the text is right-aligned so its last glyph ends at x 72.
    auto x = start >= 0 ? start : 72 - width;
    for (const auto& glyph : glyphs)
    {
        g.drawImageAt (glyph, x, 0);
        x += glyph.getWidth();
    }

    return canvas;
}
} // namespace

TEST (EditorReadouts, DrawTheKnobValuesInGlyphs)
{
    const struct
    {
        float input, shape, attack, release, output;
        const char* texts[5];
    } rows[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, { "-20.0", "0.0", "0.1", "15.0", "-20.0" } },
        { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, { "20.0", "100.0", "100.1", "315.0", "20.0" } },
        { 0.499f, 0.64f, 0.15f, 0.1f, 0.63f, { "-0.0", "64.0", "15.1", "45.0", "5.2" } },
        { 0.5f, 0.123f, 0.999f, 0.5f, 0.501f, { "0.0", "12.3", "100.0", "165.0", "0.0" } },
    };

    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);

    // Before the first tick every readout shows 0.0.
    {
        // The snapshot is taken before any tick, so every box must still show "0.0".
        const auto face = probe.editor->createComponentSnapshot (probe.editor->getLocalBounds());
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE (ImageTestHelpers::showsAt (face, expectedReadout (k, "0.0"), 20 + 98 * k, 576)) << k;
    }

    for (const auto& row : rows)
    {
        juce::AudioParameterFloat* parameters[] = { processor.inputParameter, processor.shapeParameter,
                                                    processor.attackParameter, processor.releaseParameter,
                                                    processor.outputParameter };
        const float values[] = { row.input, row.shape, row.attack, row.release, row.output };
        for (int k = 0; k < 5; ++k)
            parameters[k]->setValueNotifyingHost (values[k]);
        probe.tick();

        const auto face = probe.editor->createComponentSnapshot (probe.editor->getLocalBounds());
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE (ImageTestHelpers::showsAt (face, expectedReadout (k, row.texts[k]), 20 + 98 * k, 576))
                << "readout " << k << " should show " << row.texts[k];
    }
}

TEST (EditorReadouts, KeepToFivePlacesAndDrawOtherCharactersAsZero)
{
    const struct
    {
        double value;
        const char* shown;
        int start;
    } rows[] = { { 1234.56, "1234.", 0 },
                 { -123.45, "-123.", 0 },
                 { 99999.0, "99999", 0 },
                 { std::numeric_limits<double>::infinity(), "000", 32 },
                 { 7.25, "7.2", 32 } };

    const auto background = image (KorvaneImages::backgroundImage, KorvaneImages::backgroundImageSize);

    for (const auto& row : rows)
    {
        juce::Image face (juce::Image::ARGB, 512, 640, true);
        {
            juce::Graphics g (face);
            g.drawImageAt (background, 0, 0);
            // Drawn at x 20 on the full background, then compared at the first box's position, 20,
            // 576.
            KorvaneAudioProcessorEditor::drawValueReadout (g, 20, row.value);
        }
        EXPECT_TRUE (ImageTestHelpers::showsAt (face, expectedReadout (0, row.shown, row.start), 20, 576))
            << row.value << " should show " << row.shown;
    }
}

TEST (EditorReadouts, KeepTheirDecimalPointUnderAnyLocale)
{
    // Every knob's display values, drawn with the whole process in a decimal-comma locale as a GTK host sets it.
    const std::pair<double, const char*> rows[] = {
        { -20.0, "-20.0" }, { -5.2, "-5.2" }, { -0.04, "-0.0" },  { 0.0, "0.0" },       { 5.2, "5.2" },
        { 20.0, "20.0" },   { 64.0, "64.0" }, { 0.1, "0.1" },     { 15.1, "15.1" },     { 100.1, "100.1" },
        { 45.0, "45.0" },   { 15.0, "15.0" }, { 315.0, "315.0" }, { 1234.56, "1234." },
    };
    const auto background = image (KorvaneImages::backgroundImage, KorvaneImages::backgroundImageSize);

    for (const auto* locale : { "de_DE.UTF-8", "fr_FR.UTF-8" })
    {
        // The whole process runs in the comma locale for this iteration; the test stops if it
        // could not be set.
        const ScopedProcessLocale inLocale (locale);
        ASSERT_TRUE (inLocale.ok) << locale << " is not installed (scripts/setup.sh makes it)";
        // std::to_string formats as "%f" does and so follows the process locale; "1,5" confirms
        // the comma is in effect.
        ASSERT_EQ ("1,5", std::to_string (1.5).substr (0, 3))
            << "the locale has no decimal comma: the test would prove nothing";

        for (const auto& [value, shown] : rows)
        {
            juce::Image face (juce::Image::ARGB, 512, 640, true);
            {
                juce::Graphics g (face);
                g.drawImageAt (background, 0, 0);
                KorvaneAudioProcessorEditor::drawValueReadout (g, 20, value);
            }
            EXPECT_TRUE (ImageTestHelpers::showsAt (face, expectedReadout (0, shown), 20, 576))
                << locale << ": " << value << " should show " << shown;
        }
    }
}

TEST (EditorReadouts, RoundLikePrintfAndCutToFivePlaces)
{
    // printf under "C" is the reference: ties of the binary value, negative zero, long and odd values.
    using limits = std::numeric_limits<double>;
    std::vector<double> values { 0.05,
                                 0.15,
                                 0.25,
                                 0.35,
                                 2.675,
                                 -0.05,
                                 -0.04,
                                 -0.0,
                                 1e300,
                                 -1e300,
                                 99999.95,
                                 limits::infinity(),
                                 limits::quiet_NaN(),
                                 limits::denorm_min() };
    // A fixed seed gives the same 20000 values on every run.
    juce::Random random (14);

    for (int i = 0; i < 20000; ++i)
        values.push_back ((random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (7)));

    // The reference printf must use "." as its decimal point.
    const ScopedProcessLocale inC ("C");

    for (const auto value : values)
    {
        char expected[10] = {};
        // A size of 6 lets snprintf write at most five characters plus the terminator, which is
        // the reference cut to five places; for example, 1234.56 gives "1234.".
        std::snprintf (expected, 6, "%.1f", value);
        EXPECT_EQ (std::string (expected), KorvaneAudioProcessorEditor::getReadoutText (value)) << value;
    }
}
