#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The update notice and the About box: their texts in three languages, and the modal run of both.

    Both are plain alert windows with the framework's default look-and-feel. They are shown from the
    editor's logo and badge, but touch no editor: the caller reads its flag first and passes it in,
    since the host may close the window while a dialog's modal loop runs.
*/
class UpdateDialogs
{
public:
    enum class Language
    {
        english,
        japanese,
        chinese,
    };

    struct Texts
    {
        juce::String noticeTitle, noticeMessage, openButton, laterButton;
        juce::String aboutTitle, aboutBody;
    };

    /** Result values of the notice's buttons; the About box's one button returns 1. */
    enum NoticeResult
    {
        openWebPage = 1,
        checkLater = 2,
    };

    /** Opens a page; the editor's is the default browser, tests pass their own. */
    using BrowserLauncher = std::function<void (const juce::URL&)>;

    /** Japanese for a code that begins with "ja", else Chinese for "zh" (any region), else English.
        Case-sensitive, as the system reports its codes in lower case.
    */
    static Language chooseLanguage (const juce::String& displayLanguageCode);

    static Texts getTexts (Language language);

    /** The About box's one button, blanks included. */
    static juce::String getOkButtonText();

    /** Shows the update notice if updateAvailable, then always the About box, each through its own
        modal loop; returns when the last one is closed. The notice's first button opens the maker's
        web page through launch.
    */
    static void show (bool updateAvailable, const juce::String& displayLanguageCode,
                      const BrowserLauncher& launch = launchInDefaultBrowser);

    static void launchInDefaultBrowser (const juce::URL& page);
};
