// The dialogs as the editor opens them: from a click on its logo, with the flag that its update check sets.

#include "DialogDriver.h"
#include "KorvaneAudioProcessor.h"
#include "KorvaneAudioProcessorEditor.h"
#include "LocaleChanges.h"
#include "ScopedLocale.h"
#include "UpdateDialogs.h"

#include <gtest/gtest.h>

namespace
{
constexpr int about = 1, noticeAndAbout = 2;

class EditorDialogs : public testing::Test
{
protected:
    void SetUp() override
    {
        editor.reset (dynamic_cast<KorvaneAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (nullptr, editor);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());

        editor.reset();
    }

    /** A click on the logo, and the message loop run until the driver has seen the dialogs it expects. */
    static void clickAndWait (juce::Button& logo, const DialogDriver& driver, size_t dialogs)
    {
        logo.triggerClick();

        for (int i = 0; i < 250 && driver.seen.size() < dialogs; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // Let the last dialog's loop end before the next click.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    /** The topmost visible button at a point of the logo (x 212 to 501, y 11 to 61), left of the badge. */
    juce::Button* logo() const
    {
        juce::Button* found = nullptr;

        for (auto* child : editor->getChildren())
            if (child->isVisible() && child->getBounds().contains (260, 40))
                if (auto* button = dynamic_cast<juce::Button*> (child))
                    found = button;

        return found;
    }

    static std::vector<int> buttonCounts (const DialogDriver& driver)
    {
        std::vector<int> counts;

        for (const auto& dialog : driver.seen)
            counts.push_back (dialog.buttons.size());

        return counts;
    }

    KorvaneAudioProcessor processor;
    std::unique_ptr<KorvaneAudioProcessorEditor> editor;
};

TEST_F (EditorDialogs, EveryClickShowsTheNoticeWhileTheFlagIsSet)
{
    // As if the server had answered 202; the editor's own request goes to a refusing proxy and leaves it.
    editor->updateAvailable = true;
    DialogDriver driver ({ 1, 0, DialogDriver::closeWindow, 0 });
    auto* button = logo();
    ASSERT_NE (nullptr, button);

    clickAndWait (*button, driver, 2);
    clickAndWait (*button, driver, 4);

    EXPECT_EQ ((std::vector<int> { 2, 1, 2, 1 }), buttonCounts (driver));
    EXPECT_TRUE (editor->updateAvailable.load());
}

TEST_F (EditorDialogs, FlagIsReadOnceBeforeTheFirstDialog)
{
    // Set while the About box is open: this click shows no notice, the next one does.
    DialogDriver driver ({ 0, 1, 0 },
                         [this] (juce::AlertWindow&, const DialogDriver::Seen&) { editor->updateAvailable = true; });

    auto* button = logo();
    ASSERT_NE (nullptr, button);

    clickAndWait (*button, driver, 1);
    clickAndWait (*button, driver, 3);

    EXPECT_EQ ((std::vector<int> { 1, 2, 1 }), buttonCounts (driver));
}

TEST_F (EditorDialogs, WindowClosedWhileADialogIsOpen)
{
    editor->updateAvailable = true;
    auto* button = logo();
    ASSERT_NE (nullptr, button);

    // The host closes the window while the notice is open; the About box still follows.
    DialogDriver driver ({ 1, 0 },
                         [this] (juce::AlertWindow&, const DialogDriver::Seen&)
                         {
                             if (editor != nullptr)
                             {
                                 processor.editorBeingDeleted (editor.get());
                                 editor.reset();
                             }
                         });

    clickAndWait (*button, driver, 2);

    EXPECT_EQ ((std::vector<int> { 2, 1 }), buttonCounts (driver));
    EXPECT_EQ (nullptr, editor);
}
/** The name of the typeface that the framework's message boxes draw their texts in. */
juce::String messageBoxTypeface()
{
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    return look.getTypefaceForFont (look.getAlertWindowMessageFont())->getName();
}

TEST (EditorLanguage, FollowsTheUsersLocaleAndLeavesTheProcessLocaleAlone)
{
    struct Case
    {
        const char* lang;
        UpdateDialogs::Language language;
        const char* typeface; // none: the framework's default stays
    };

    // The environment a user's session gives the host; the host process itself stays in "C".
    const Case cases[] {
        { "C", UpdateDialogs::Language::english, nullptr },
        { "de_DE.UTF-8", UpdateDialogs::Language::english, nullptr },
        { "ja_JP.UTF-8", UpdateDialogs::Language::japanese, "IPAGothic" },
        { "zh_CN.UTF-8", UpdateDialogs::Language::chinese, "AR PL SungtiL GB" },
        { "zh_TW.UTF-8", UpdateDialogs::Language::chinese, "AR PL SungtiL GB" },
    };

    ASSERT_EQ ("C", processLocale()) << "the test process must start in the \"C\" locale";
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    look.setDefaultSansSerifTypefaceName ({});
    const auto defaultTypeface = messageBoxTypeface();
    const auto folder = juce::File (KORVANE_TEST_OUTPUT_DIR).getChildFile ("update-dialogs");
    folder.createDirectory();

    for (const auto& c : cases)
    {
        const auto environment = ScopedEnvironment::lang (c.lang);
        look.setDefaultSansSerifTypefaceName ({});
        // Also a change put back at once: the host's other threads would see it while it lasts.
        const auto localeChanges = processLocaleChangesSoFar();

        KorvaneAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (nullptr, editor) << c.lang;
        EXPECT_EQ ("C", processLocale()) << c.lang << ": after the editor's construction";
        EXPECT_EQ (c.typeface != nullptr ? juce::String (c.typeface) : defaultTypeface, messageBoxTypeface()) << c.lang;

        // Timer ticks, then both dialogs from a click on the logo, as the user sees them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        EXPECT_EQ ("C", processLocale()) << c.lang << ": after timer ticks";

        auto& korvane = dynamic_cast<KorvaneAudioProcessorEditor&> (*editor);
        korvane.updateAvailable = true;
        juce::Button* logo = nullptr;

        for (auto* child : editor->getChildren())
            if (child->isVisible() && child->getBounds().contains (260, 40))
                logo = dynamic_cast<juce::Button*> (child);

        ASSERT_NE (nullptr, logo);
        DialogDriver driver ({ 1, 0 },
                             [&] (juce::AlertWindow& alert, const DialogDriver::Seen& dialog)
                             {
                                 const auto name = juce::String (c.lang).upToFirstOccurrenceOf (".", false, false)
                                                   + (dialog.buttons.size() == 2 ? "-notice.png" : "-about.png");
                                 const auto file = folder.getChildFile ("locale-" + name);
                                 file.deleteFile();
                                 juce::FileOutputStream out (file);
                                 juce::PNGImageFormat().writeImageToStream (
                                     alert.createComponentSnapshot (alert.getLocalBounds()), out);
                             });
        logo->triggerClick();

        for (int i = 0; i < 250 && driver.seen.size() < 2; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        const auto texts = UpdateDialogs::getTexts (c.language);
        ASSERT_EQ (2u, driver.seen.size()) << c.lang;
        EXPECT_EQ (texts.noticeTitle, driver.seen[0].title) << c.lang;
        EXPECT_EQ (texts.aboutBody, driver.seen[1].message) << c.lang;
        EXPECT_EQ ("C", processLocale()) << c.lang << ": after the dialogs";

        processor.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ ("C", processLocale()) << c.lang << ": after the editor's destruction";
        EXPECT_EQ (localeChanges, processLocaleChangesSoFar()) << c.lang << ": the process locale was set";
    }

    look.setDefaultSansSerifTypefaceName ({});
}

/** Presses a key on the real display once the About box is showing, as a user would: XTest events through
    xdotool, at the box's centre. Closes the box itself if the key never arrives. */
class KeyPresser : private juce::Timer
{
public:
    explicit KeyPresser (juce::String keyToPress)
        : key (std::move (keyToPress))
    {
        startTimer (50);
    }
    ~KeyPresser() override { stopTimer(); }

    bool pressed = false, timedOut = false;

private:
    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        if (alert == nullptr || ! alert->isShowing())
            return;

        if (! pressed)
        {
            const auto centre = alert->getScreenBounds().getCentre();
            juce::ChildProcess xdotool;
            pressed = xdotool.start (juce::StringArray { "xdotool", "mousemove", juce::String (centre.x),
                                                         juce::String (centre.y), "key", key })
                      && xdotool.waitForProcessToFinish (5000) && xdotool.getExitCode() == 0;
        }

        if (! pressed || ++ticksAfterPress > 100)
        {
            timedOut = true;
            alert->exitModalState (0);
        }
    }

    juce::String key;
    int ticksAfterPress = 0;
};

TEST (EditorLanguage, AKeyPressInADialogLeavesTheProcessLocaleAlone)
{
    // The framework read key presses with the whole process switched to the user's locale for a moment.
    ASSERT_EQ ("C", processLocale());
    const auto environment = ScopedEnvironment::lang ("de_DE.UTF-8");
    const auto localeChanges = processLocaleChangesSoFar();

    // Return presses the About box's one button, which ends its modal loop and with it show().
    KeyPresser presser ("Return");
    UpdateDialogs::show (false, "en-US");

    EXPECT_TRUE (presser.pressed);
    EXPECT_FALSE (presser.timedOut) << "the key press did not reach the box";
    EXPECT_EQ (localeChanges, processLocaleChangesSoFar());
    EXPECT_EQ ("C", processLocale());
}
} // namespace
