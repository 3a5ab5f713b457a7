/*
 * Exercises the plugin editor through EditorProbe, which owns an editor built for a given
 * processor and reaches its children by index, by name or by role. The tests check the fixed
 * window, the stacking order and bounds of all nineteen children, the slider and button settings,
 * and that each drawn control has its own look-and-feel. They also cover the message-box typeface
 * choice, and the warning alert raised for a parameter the editor has no control for. Further
 * tests cover repeated editor creation and deletion beside a running audio thread, a PNG render of
 * the window, and parameter lookup by control name and kind.
 */
#include "EditorProbe.h"
#include "KorvaneImages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace
{
// Names of the ten vertical pin sliders in 3 dB steps from -30 dB to -3 dB, in the order the
// editor stacks them after the five knobs; they serve both as expected child names and as lookup
// keys for probe.slider.
const char* const pinNames[] = {
    "-30dB", "-27dB", "-24dB", "-21dB", "-18dB", "-15dB", "-12dB", "-9dB", "-6dB", "-3dB"
};
} // namespace

// The window must be exactly 512 by 640, not resizable, and registered as the processor's active
// editor.
TEST (Editor, IsTheProcessorsWindowAt512By640)
{
    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);

    ASSERT_NE (probe.editor, nullptr);
    EXPECT_EQ (probe.editor->getWidth(), 512);
    EXPECT_EQ (probe.editor->getHeight(), 640);
    EXPECT_FALSE (probe.editor->isResizable());
    // The processor must hand out the very object the probe owns, so a host asking for the active
    // editor gets this window.
    EXPECT_EQ (processor.getActiveEditor(), probe.editor.get());
}

// Child index is the stacking order, so each row's position in the table must match where the
// editor adds that control.
TEST (Editor, StacksNamedControlsAtTheirPlacesAtAnySize)
{
    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);

    struct Row
    {
        juce::String name;
        juce::Rectangle<int> bounds;
    };
    // Bottom to top.
    std::vector<Row> rows = { { "Enable", { 13, 11, 44, 44 } },    { "Input", { 23, 473, 74, 74 } },
                              { "Shape", { 121, 473, 74, 74 } },   { "Attack", { 219, 473, 74, 74 } },
                              { "Release", { 317, 473, 74, 74 } }, { "Output", { 415, 473, 74, 74 } } };
    // Pins sit 38 px apart from x = 72: pin 0 ("-30dB") at 72, pin 9 ("-3dB") at 72 + 38 * 9 =
    // 414, each 28 by 320.
    for (int i = 0; i < 10; ++i)
        rows.push_back ({ pinNames[i], { 72 + 38 * i, 135, 28, 320 } });
    // The logo, badge and reset children carry no name, so they are told apart only by bounds here
    // and by their button types below.
    rows.push_back ({ "", { 212, 11, 289, 50 } }); // logo
    rows.push_back ({ "", { 482, 6, 24, 24 } });   // badge
    rows.push_back ({ "", { 214, 89, 86, 32 } });  // reset

    // The same bounds are expected at the native size, a smaller one and a larger one, so the
    // layout does not follow the window's size.
    for (const auto size : { juce::Point<int> (512, 640), juce::Point<int> (300, 200), juce::Point<int> (900, 1000) })
    {
        probe.editor->setSize (size.x, size.y);
        // At 512 by 640 setSize changes nothing and so would not lay out again; calling resized
        // directly makes every size run the layout.
        probe.editor->resized();

        // Six named controls, ten pins and three unnamed buttons give 19 children.
        ASSERT_EQ (probe.editor->getNumChildComponents(), (int) rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& component = probe.child ((int) i);
            EXPECT_EQ (component.getName(), rows[i].name) << "child " << i;
            EXPECT_EQ (component.getBounds(), rows[i].bounds) << "child " << i << " at size " << size.x;
        }
    }

    // Index 0 is the enable toggle, 16 and 17 the logo and badge image buttons, 18 the reset text
    // button, matching the table rows.
    EXPECT_NE (dynamic_cast<juce::ToggleButton*> (&probe.child (0)), nullptr);
    EXPECT_NE (dynamic_cast<juce::ImageButton*> (&probe.child (16)), nullptr);
    EXPECT_NE (dynamic_cast<juce::ImageButton*> (&probe.child (17)), nullptr);
    EXPECT_NE (dynamic_cast<juce::TextButton*> (&probe.child (18)), nullptr);
}

TEST (Editor, SetsUpKnobsAndPinsAsTheirTablesSay)
{
    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);

    // Per knob, the value a double-click returns to and the drag distance in pixels for the full
    // range; Release needs twice the drag of the others.
    const struct
    {
        const char* name;
        double doubleClickValue;
        int dragPixels;
    } knobs[] = { { "Input", 0.5, 500 },
                  { "Shape", 0.64, 500 },
                  { "Attack", 0.15, 500 },
                  { "Release", 0.2, 1000 },
                  { "Output", 0.5, 500 } };

    for (const auto& row : knobs)
    {
        auto& knob = probe.slider (row.name);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << row.name;
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox) << row.name;
        EXPECT_EQ (knob.getRange(), juce::Range<double> (0.0, 1.0)) << row.name;
        EXPECT_DOUBLE_EQ (knob.getInterval(), 0.001) << row.name;
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled()) << row.name;
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), row.doubleClickValue, 1e-7) << row.name;
        EXPECT_FALSE (knob.getSliderSnapsToMousePosition()) << row.name;
        EXPECT_EQ (knob.getMouseDragSensitivity(), row.dragPixels) << row.name;
        // A fresh editor's knobs read 0 here, not their double-click values.
        EXPECT_EQ (knob.getValue(), 0.0) << row.name;
    }

    for (const auto* name : pinNames)
    {
        auto& pin = probe.slider (name);
        EXPECT_EQ (pin.getSliderStyle(), juce::Slider::LinearVertical) << name;
        EXPECT_EQ (pin.getRange(), juce::Range<double> (0.0, 1.0)) << name;
        EXPECT_DOUBLE_EQ (pin.getInterval(), 0.001) << name;
        EXPECT_TRUE (pin.getSliderSnapsToMousePosition()) << name;
        EXPECT_FALSE (pin.isDoubleClickReturnEnabled()) << name;
        // The framework's text box gets no room at this width, so the whole width is track.
        EXPECT_EQ (pin.getTextBoxPosition(), juce::Slider::TextBoxLeft) << name;
        // The track spans from y = 9 for the top value to y = 311 for the bottom inside the 320 px
        // pin, so 302 px of travel cover the range 0 to 1.
        EXPECT_EQ (pin.getPositionOfValue (1.0), 9.0f) << name;
        EXPECT_EQ (pin.getPositionOfValue (0.0), 311.0f) << name;
    }

    // Enable starts switched on with no caption; the badge is hidden and the logo shown.
    EXPECT_TRUE (probe.enable().getToggleState());
    EXPECT_EQ (probe.enable().getButtonText(), "");
    EXPECT_FALSE (probe.badge().isVisible());
    EXPECT_TRUE (probe.logo().isVisible());
    EXPECT_EQ (probe.reset().getButtonText(), "");
    // The three image and toggle buttons show a pointing hand, while the reset button keeps the
    // normal cursor.
    for (auto* button : std::initializer_list<juce::Component*> { &probe.enable(), &probe.logo(), &probe.badge() })
        EXPECT_EQ (button->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (probe.reset().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

// Each child but the logo must hold a look-and-feel object no other child uses and that is not the
// framework default; the logo keeps the default.
TEST (Editor, GivesEachDrawnControlALookAndFeelOfItsOwn)
{
    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();

    std::set<juce::LookAndFeel*> looks;
    for (int i = 0; i < probe.editor->getNumChildComponents(); ++i)
    {
        auto& component = probe.child (i);
        auto& look = component.getLookAndFeel();

        if (&component == &probe.logo())
        {
            EXPECT_EQ (&look, &defaultLook);
            continue;
        }

        // insert reports false when the pointer is already in the set, that is when an earlier
        // child uses the same look-and-feel.
        EXPECT_TRUE (looks.insert (&look).second) << "child " << i << " shares its look-and-feel";
        EXPECT_NE (&look, &defaultLook) << "child " << i;
    }
    // 18 is the 19 children less the logo.
    EXPECT_EQ (looks.size(), 18u);

    const auto is = [] (auto* type) { return type != nullptr; };
    // Spot checks of the concrete look-and-feel type for one control of each kind: enable, a knob,
    // a pin, the badge and reset.
    EXPECT_TRUE (is (dynamic_cast<CustomLookAndFeel_EnableBtn*> (&probe.enable().getLookAndFeel())));
    EXPECT_TRUE (is (dynamic_cast<CustomLookAndFeel_RotarySlider*> (&probe.slider ("Release").getLookAndFeel())));
    EXPECT_TRUE (is (dynamic_cast<CustomLookAndFeel_Slider*> (&probe.slider ("-9dB").getLookAndFeel())));
    EXPECT_TRUE (is (dynamic_cast<CustomLookAndFeel_NoticationBtn*> (&probe.badge().getLookAndFeel())));
    EXPECT_TRUE (is (dynamic_cast<CustomLookAndFeel_ResetBtn*> (&probe.reset().getLookAndFeel())));
}

// Only the exact lower-case codes "zh" and "ja", alone or with a region suffix, select a typeface;
// upper or mixed case, a single letter, an empty code and other languages select none.
TEST (Editor, PicksTheMessageBoxTypefaceByDisplayLanguage)
{
    const struct
    {
        const char* code;
        const char* typeface;
    } rows[] = { { "zh", "Microsoft YaHei UI" },
                 { "zh-CN", "Microsoft YaHei UI" },
                 { "zh-TW", "Microsoft YaHei UI" },
                 { "ja", "Meiryo UI" },
                 { "ja-JP", "Meiryo UI" },
                 { "en-US", nullptr },
                 { "ZH-cn", nullptr },
                 { "Ja", nullptr },
                 { "z", nullptr },
                 { "", nullptr },
                 { "de-CH", nullptr } };

    for (const auto& row : rows)
    {
        // The result is optional: empty means the framework's own typeface stays in use.
        const auto typeface = KorvaneAudioProcessorEditor::typefaceForDisplayLanguage (row.code);
        if (row.typeface == nullptr)
            EXPECT_FALSE (typeface.has_value()) << row.code;
        else
            EXPECT_EQ (typeface.value_or ("none"), row.typeface) << row.code;
    }
}

// installedTypefaceFor returns the requested name when it is in the installed list, else an
// installed typeface that covers the same script, else nothing.
TEST (Editor, SettlesOnAnInstalledTypefaceOrNone)
{
    const juce::StringArray someInstalled { "DejaVu Sans", "IPAGothic", "AR PL SungtiL GB" };
    const juce::StringArray latinOnly { "DejaVu Sans" };
    const juce::StringArray withNamed { "DejaVu Sans", "Meiryo UI", "Microsoft YaHei UI", "IPAGothic" };

    EXPECT_EQ (KorvaneAudioProcessorEditor::installedTypefaceFor ("Meiryo UI", withNamed), "Meiryo UI");
    EXPECT_EQ (KorvaneAudioProcessorEditor::installedTypefaceFor ("Microsoft YaHei UI", withNamed),
               "Microsoft YaHei UI");
    // Without Meiryo UI, a Japanese request falls back to IPAGothic; without Microsoft YaHei UI, a
    // Chinese one falls back to AR PL SungtiL GB.
    EXPECT_EQ (KorvaneAudioProcessorEditor::installedTypefaceFor ("Meiryo UI", someInstalled), "IPAGothic");
    EXPECT_EQ (KorvaneAudioProcessorEditor::installedTypefaceFor ("Microsoft YaHei UI", someInstalled),
               "AR PL SungtiL GB");
    EXPECT_FALSE (KorvaneAudioProcessorEditor::installedTypefaceFor ("Meiryo UI", latinOnly).has_value());
    // A request other than the two known typefaces gets nothing, even when fallback typefaces are
    // installed.
    EXPECT_FALSE (KorvaneAudioProcessorEditor::installedTypefaceFor ("Other", someInstalled).has_value());

    // The packages the project installs for this reach the framework's own list of typefaces.
    const auto installed = juce::Font::findAllTypefaceNames();
    // These checks depend on the machine's fonts, not on the editor.
    EXPECT_TRUE (installed.contains ("IPAGothic"));
    EXPECT_TRUE (installed.contains ("AR PL SungtiL GB"));
}

namespace
{
/** The engine's processor with one more boolean parameter, as a later version might have. */
class ProcessorWithExtraSwitch : public KorvaneAudioProcessor
{
public:
    // The extra switch has ID "dbExtra" and name "Extra"; the editor has no control of that name,
    // which is what raises the alert.
    ProcessorWithExtraSwitch() { addParameter (new juce::AudioParameterBool ("dbExtra", "Extra", false)); }
};

/** Answers the first modal alert that opens: notes what it shows and dismisses it as its OK button would. */
class AlertDismisser : private juce::Timer
{
public:
    // The check runs every 20 ms on the message thread, so it also fires inside any modal loop the
    // editor enters while it is being built.
    AlertDismisser() { startTimer (20); }

    // Counts the alerts answered; the fields below hold what the most recent one showed.
    int alertsSeen = 0;
    juce::String title, description, buttonText;
    int buttonCount = 0;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
    bool attachedToNothing = false;

private:
    void timerCallback() override
    {
        // Only an AlertWindow counts; any other modal component is left alone.
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        if (alert == nullptr)
            return;

        ++alertsSeen;
        title = alert->getName();
        description = alert->getDescription();
        icon = alert->getAlertType();
        // True only when the alert is a top-level window on the desktop rather than a child of the
        // editor or any other component.
        attachedToNothing = alert->getParentComponent() == nullptr && alert->isOnDesktop();
        buttonCount = alert->getNumButtons();
        buttonText = findButtonText (*alert);
        // Ending the modal state lets the code that opened the alert go on, so the editor's
        // construction can finish.
        alert->exitModalState (0);
    }

    static juce::String findButtonText (juce::Component& alert)
    {
        // Returns the caption of the first text button found; with a single button that is the one
        // the user would press.
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                return button->getButtonText();
        return {};
    }
};
} // namespace

// The unknown switch raises exactly one warning alert that names its ID, and the editor is still
// built with its usual 19 children and bounds.
TEST (Editor, ReportsAnUnknownSwitchInAModalBoxAndIsBuiltAllTheSame)
{
    ProcessorWithExtraSwitch processor;
    // The dismisser must exist before the probe so its timer is already running when the editor
    // opens the alert during construction.
    AlertDismisser dismisser;
    EditorProbe probe (processor);

    EXPECT_EQ (dismisser.alertsSeen, 1);
    EXPECT_EQ (dismisser.title, "ParamError");
    EXPECT_EQ (dismisser.description, "ParamError. paramID : dbExtra");
    EXPECT_EQ (dismisser.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (dismisser.buttonCount, 1);
    EXPECT_EQ (dismisser.buttonText, "OK");
    EXPECT_TRUE (dismisser.attachedToNothing);

    ASSERT_EQ (probe.editor->getNumChildComponents(), 19);
    // No control is made for the extra parameter.
    for (auto* component : probe.editor->getChildren())
        EXPECT_NE (component->getName(), "Extra");
    EXPECT_EQ (probe.editor->getBounds(), juce::Rectangle<int> (0, 0, 512, 640));
}

// The editor is created, pumped, painted and deleted 200 times while another thread keeps calling
// processBlock.
TEST (Editor, OpensAndClosesManyTimesWhileAudioRuns)
{
    KorvaneAudioProcessor processor;
    // prepareToPlay must run before the audio thread starts calling processBlock.
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            // A fixed seed makes the noise the same on every run.
            juce::Random random (1);

            while (running.load())
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

                // Each block runs under the processor's callback lock, as a host would call it.
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
                ++blocks;
            }
        });

    // Every 20th editor gets 60 ms of message loop so its timers fire at least once; the others
    // get 1 ms.
    for (int i = 0; i < 200; ++i)
    {
        // createEditorIfNeeded makes a new editor each time, because the previous one was reported
        // deleted; the unique_ptr deletes it at the end of the iteration.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // The window's own timer and a paint run while the processor's lights and values move.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (i % 20 == 0 ? 60 : 1);
        editor->createComponentSnapshot (editor->getLocalBounds());
        // Shape cycles through 0.0 to 0.9 while the editor is open, so the window sees parameter
        // changes from the message thread.
        processor.shapeParameter->setValueNotifyingHost ((float) (i % 10) / 10.0f);
        // Telling the processor first clears its active editor before the unique_ptr deletes the
        // window, which the final check relies on.
        processor.editorBeingDeleted (editor.get());
    }

    running = false;
    audio.join();
    // After the last deletion no editor may remain registered.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_GT (blocks.load(), 0);
}

TEST (EditorRender, WritesTheWindowAsDrawnInProcess)
{
    // A new processor after the first tick: what a host's window shows before any audio has run.
    KorvaneAudioProcessor processor;
    EditorProbe probe (processor);
    probe.tick();

    // Clipped to the window at scale 1, so the image is exactly 512 by 640 pixels.
    const auto image = probe.editor->createComponentSnapshot (probe.editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 512);
    ASSERT_EQ (image.getHeight(), 640);

    // The window test names its own copy, so that a full run of these tests beside it never overwrites it.
    const auto requested = juce::SystemStats::getEnvironmentVariable ("KORVANE_EDITOR_RENDER", {});
    // An environment variable may name the output file; otherwise the image goes to the test
    // output directory.
    const auto file = requested.isNotEmpty() ? juce::File (requested)
                                             : juce::File (KORVANE_TEST_OUTPUT_DIR).getChildFile ("korvane-editor.png");
    // FileOutputStream writes at the end of an existing file, so the old image is removed first.
    file.deleteFile();
    {
        // The stream lives in its own scope so it is closed and flushed before the file is read
        // back.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
    // Reading the file back proves a complete PNG of the same size was written.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getBounds(), image.getBounds());
}

namespace
{
/** Two more parameters that borrow the names of existing ones, of the other kind. */
class ProcessorWithBorrowedNames : public KorvaneAudioProcessor
{
public:
    // "Enable" here is a float and "Release" a bool, the opposite kinds of the original parameters
    // of those names, and both come after them.
    ProcessorWithBorrowedNames()
    {
        addParameter (new juce::AudioParameterFloat ("dbLater", "Enable", 0.0f, 1.0f, 0.5f));
        addParameter (new juce::AudioParameterBool ("dbOther", "Release", false));
    }
};
} // namespace

// A control finds its parameter by its component name: the first parameter with that name is
// taken, and returned only if its kind matches the control.
TEST (Editor, FindsAControlsParameterByTheFirstNameAndItsKind)
{
    ProcessorWithBorrowedNames processor;
    AlertDismisser dismisser;
    EditorProbe probe (processor);
    // The borrowed-name parameters still cause a single alert before the editor is finished.
    EXPECT_EQ (dismisser.alertsSeen, 1);

    auto& editor = *probe.editor;
    // The real controls bind to the original parameters because those come first in the list.
    EXPECT_EQ (editor.getParameterForSlider (&probe.slider ("Release")), processor.releaseParameter);
    EXPECT_EQ (editor.getParameterForButton (&probe.enable()), processor.enableParameter);

    // The first parameter of a name is of the other kind: no binding, and the later one is not looked at.
    juce::Slider namedEnable ("Enable");
    juce::ToggleButton namedRelease ("Release");
    juce::Slider unnamed;
    // A slider named "Enable" meets the bool parameter first and gets nothing; the later float
    // "Enable" is never considered.
    EXPECT_EQ (editor.getParameterForSlider (&namedEnable), nullptr);
    EXPECT_EQ (editor.getParameterForButton (&namedRelease), nullptr);
    // An empty name and the reset button's empty name match no parameter.
    EXPECT_EQ (editor.getParameterForSlider (&unnamed), nullptr);
    EXPECT_EQ (editor.getParameterForButton (&probe.reset()), nullptr);

    // Names are compared exactly.
    juce::Slider lowerCase ("release");
    // "release" does not match "Release".
    EXPECT_EQ (editor.getParameterForSlider (&lowerCase), nullptr);
}
