// The dialogs as the editor opens them: from a click on its logo, with the flag that its update check sets.

#include "DialogDriver.h"
#include "KorvaneAudioProcessor.h"
#include "KorvaneAudioProcessorEditor.h"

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
} // namespace
