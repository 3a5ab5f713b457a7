/*
 * Turns a display-language code into one of three fixed text tables and runs the update notice and
 * the About box from them. chooseLanguage picks the table, getTexts converts its UTF-8 entries
 * into JUCE strings and joins the About body, and show runs the notice only when an update is
 * flagged, then the About box, each blocking in its own modal loop. The web page is opened only
 * through the launcher the caller passes, so nothing here reaches a browser directly.
 */
#include "UpdateDialogs.h"

#include "UpdateCheck.h"

namespace
{
// Every text in UTF-8, exactly as shown: the blanks at the ends and the full-width punctuation belong to it.
struct TextTable
{
    const char* noticeTitle;
    const char* noticeMessage;
    const char* openButton;
    const char* laterButton;
    const char* aboutTitle;
    const char* soundDesignCredit;
    const char* uiDesignCredit;
    const char* developmentCredit;
    const char* distributionCredit;
};

constexpr TextTable englishTexts {
    "New Korvane is released",
    "Do you want to get the new version ? ",
    "Yes, open the webpage",
    "No, check later",
    "About Korvane",
    "Sound design : MIRELTA",
    "UI Design : MIRELTA",
    "Development : MIRELTA",
    "Distribute : Brisalt Corp.",
};

constexpr TextTable japaneseTexts {
    u8"新しいバージョンのKorvaneがリリースされています",
    u8"Webサイトから新しいバージョンを入手しますか？ ",
    u8"はい",
    u8"いいえ",
    u8"Korvaneについて",
    u8"サウンドデザイン : MIRELTA",
    u8"UIデザイン : MIRELTA",
    u8"開発 : MIRELTA（ミレルタ）",
    u8"販売 : （株）ブリサルト",
};

constexpr TextTable chineseTexts {
    u8"新Korvane发布",
    u8"你想获得新版本吗？",
    u8"是的",
    u8"没有",
    u8"关于Korvane",
    u8"声音设计 : MIRELTA",
    u8"UI设计 : MIRELTA",
    u8"发展 : MIRELTA",
    u8"销售 : Brisalt Corp.",
};

constexpr const char* copyrightLine = "Copyright (C) 2026 MIRELTA";

// A value outside the three cases also falls through to the English table.
const TextTable& tableFor (UpdateDialogs::Language language)
{
    switch (language)
    {
        case UpdateDialogs::Language::japanese:
            return japaneseTexts;
        case UpdateDialogs::Language::chinese:
            return chineseTexts;
        case UpdateDialogs::Language::english:
            break;
    }

    return englishTexts;
}

// JUCE's const char* constructor expects plain ASCII, so each table entry is wrapped as UTF-8 to
// keep its non-ASCII characters intact.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

UpdateDialogs::Language UpdateDialogs::chooseLanguage (const juce::String& displayLanguageCode)
{
    // A code such as "ja-JP" gives Japanese and "zh-TW" gives Chinese; an empty code or "en-US"
    // gives English.
    if (displayLanguageCode.startsWith ("ja"))
        return Language::japanese;

    if (displayLanguageCode.startsWith ("zh"))
        return Language::chinese;

    return Language::english;
}

UpdateDialogs::Texts UpdateDialogs::getTexts (Language language)
{
    const auto& table = tableFor (language);

    const juce::StringArray bodyLines { juce::String ("Version:" JucePlugin_VersionString),
                                        juce::String(),
                                        utf8 (table.soundDesignCredit),
                                        utf8 (table.uiDesignCredit),
                                        utf8 (table.developmentCredit),
                                        utf8 (table.distributionCredit),
                                        juce::String(),
                                        juce::String (copyrightLine) };

    // The braces follow the order of the Texts members, so the six values must stay in that order.
    return { utf8 (table.noticeTitle), utf8 (table.noticeMessage), utf8 (table.openButton),
             utf8 (table.laterButton), utf8 (table.aboutTitle),    bodyLines.joinIntoString ("\n") };
}

juce::String UpdateDialogs::getOkButtonText()
{
    return "  OK  ";
}

void UpdateDialogs::show (bool updateAvailable, const juce::String& displayLanguageCode, const BrowserLauncher& launch)
{
    const auto texts = getTexts (chooseLanguage (displayLanguageCode));

    if (updateAvailable)
    {
        juce::AlertWindow notice (texts.noticeTitle, texts.noticeMessage, juce::MessageBoxIconType::WarningIcon);
        notice.addButton (texts.openButton, openWebPage);
        notice.addButton (texts.laterButton, checkLater);

        // Closing the window without a button gives 0 and, like the second button, opens nothing.
        if (notice.runModalLoop() == openWebPage)
            launch (juce::URL (UpdateCheck::getWebPageAddress()));
    }

    // Reached also after the notice closes, so the About box always follows it.
    juce::AlertWindow about (texts.aboutTitle, texts.aboutBody, juce::MessageBoxIconType::NoIcon);
    about.addButton (getOkButtonText(), 1);
    about.runModalLoop();
}

void UpdateDialogs::launchInDefaultBrowser (const juce::URL& page)
{
    // Nothing to tell the user if no browser is registered.
    page.launchInDefaultBrowser();
}
