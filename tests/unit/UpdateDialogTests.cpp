/*
 * Checks the update notice and the about box: which language a system language code selects, every
 * localized text against expected bytes, the alert windows that UpdateDialogs::show opens for each
 * answer, and that the chosen typeface has a glyph for each character. The expectedTexts table is
 * the one source for both the text tests and the dialog checks, read through expectedFor.
 * DialogRun drives show through a DialogDriver, which answers each window from an action list and
 * records it as a Seen, while the launcher only collects addresses. The glyph test changes the
 * default look-and-feel's typeface, which later tests share, so it sets the English typeface back
 * at the end.
 */
#include "DialogDriver.h"
#include "KorvaneAudioProcessorEditor.h"
#include "UpdateCheck.h"
#include "UpdateDialogs.h"

#include <gtest/gtest.h>

namespace
{
using Language = UpdateDialogs::Language;
using Seen = DialogDriver::Seen;

// The expected texts are UTF-8 bytes. Decoding them as UTF-8 makes the comparison against
// juce::String code point by code point.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// One row per language, holding raw UTF-8 literals for the six texts the dialogs show.
struct ExpectedTexts
{
    Language language;
    const char *noticeTitle, *noticeMessage, *openButton, *laterButton, *aboutTitle, *aboutBody;
};

// Byte for byte, blanks and full-width punctuation (U+FF1F, U+FF08, U+FF09) included.
const ExpectedTexts expectedTexts[] {
    { Language::english, "New Korvane is released", "Do you want to get the new version ? ", "Yes, open the webpage",
      "No, check later", "About Korvane",
      "Version:1.0.3\n\nSound design : MIRELTA\nUI Design : MIRELTA\nDevelopment : MIRELTA\n"
      "Distribute : Brisalt Corp.\n\nCopyright (C) 2026 MIRELTA" },
    { Language::japanese, u8"新しいバージョンのKorvaneがリリースされています",
      "Web\xe3\x82\xb5\xe3\x82\xa4\xe3\x83\x88\xe3\x81\x8b\xe3\x82\x89\xe6\x96\xb0\xe3\x81\x97\xe3\x81\x84\xe3\x83\x90"
      "\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7\xe3\x83\xb3\xe3\x82\x92\xe5\x85\xa5\xe6\x89\x8b\xe3\x81\x97\xe3\x81\xbe"
      "\xe3\x81\x99\xe3\x81\x8b\xef\xbc\x9f ",
      u8"はい", u8"いいえ", u8"Korvaneについて",
      u8"Version:1.0.3\n\nサウンドデザイン : MIRELTA\nUIデザイン : MIRELTA\n"
      "\xe9\x96\x8b\xe7\x99\xba : MIRELTA\xef\xbc\x88\xe3\x83\x9f\xe3\x83\xac\xe3\x83\xab\xe3\x82\xbf\xef\xbc\x89\n"
      "\xe8\xb2\xa9\xe5\xa3\xb2 : \xef\xbc\x88\xe6\xa0\xaa\xef\xbc\x89\xe3\x83\x96\xe3\x83\xaa\xe3\x82\xb5\xe3\x83\xab"
      "\xe3\x83\x88\n\nCopyright (C) 2026 MIRELTA" },
    { Language::chinese, u8"新Korvane发布",
      "\xe4\xbd\xa0\xe6\x83\xb3\xe8\x8e\xb7\xe5\xbe\x97\xe6\x96\xb0\xe7\x89\x88"
      "\xe6\x9c\xac\xe5\x90\x97\xef\xbc\x9f",
      u8"是的", u8"没有", u8"关于Korvane",
      u8"Version:1.0.3\n\n声音设计 : MIRELTA\nUI设计 : MIRELTA\n发展 : MIRELTA\n销售 : Brisalt Corp.\n\n"
      "Copyright (C) 2026 MIRELTA" },
};

// Linear search over the table. A language without a row falls back to the first row (English), so
// such a test fails by comparison rather than by a bad reference.
const ExpectedTexts& expectedFor (Language language)
{
    for (auto& texts : expectedTexts)
        if (texts.language == language)
            return texts;

    return expectedTexts[0];
}

// Only a lowercase "ja" or "zh" at the very start selects a language. "JA" and "Zh-CN" differ in
// case, "j" is too short, "xja" has it later, and "" has none, so all of these give English.
TEST (UpdateDialogTexts, LanguageByCaseSensitivePrefix)
{
    const std::pair<const char*, Language> cases[] {
        { "ja", Language::japanese },   { "ja-JP", Language::japanese }, { "ja_JP", Language::japanese },
        { "zh", Language::chinese },    { "zh-CN", Language::chinese },  { "zh-TW", Language::chinese },
        { "zh_HK", Language::chinese }, { "de", Language::english },     { "fr-FR", Language::english },
        { "en-US", Language::english }, { "", Language::english },       { "JA", Language::english },
        { "Zh-CN", Language::english }, { "j", Language::english },      { "xja", Language::english },
    };

    // The quoted code in the message tells which input failed.
    for (const auto& [code, language] : cases)
        EXPECT_EQ (language, UpdateDialogs::chooseLanguage (code)) << "\"" << code << "\"";
}

TEST (UpdateDialogTexts, EveryTextByteForByte)
{
    for (const auto& expected : expectedTexts)
    {
        const auto texts = UpdateDialogs::getTexts (expected.language);
        // The enum value as an int labels each failure with the row it came from.
        const auto name = (int) expected.language;

        EXPECT_EQ (utf8 (expected.noticeTitle), texts.noticeTitle) << name;
        EXPECT_EQ (utf8 (expected.noticeMessage), texts.noticeMessage) << name;
        EXPECT_EQ (utf8 (expected.openButton), texts.openButton) << name;
        EXPECT_EQ (utf8 (expected.laterButton), texts.laterButton) << name;
        EXPECT_EQ (utf8 (expected.aboutTitle), texts.aboutTitle) << name;
        EXPECT_EQ (utf8 (expected.aboutBody), texts.aboutBody) << name;

        // Eight lines, the second and the seventh empty, no line feed after the last.
        const auto lines = juce::StringArray::fromTokens (texts.aboutBody, "\n", {});
        ASSERT_EQ (8, lines.size()) << name;
        EXPECT_TRUE (lines[1].isEmpty() && lines[6].isEmpty()) << name;
        EXPECT_FALSE (texts.aboutBody.endsWithChar ('\n')) << name;
        EXPECT_EQ (juce::String ("Version:1.0.3"), lines[0]) << name;
    }

    // All languages share one OK label, padded with two blanks on each side.
    EXPECT_EQ (juce::String ("  OK  "), UpdateDialogs::getOkButtonText());
}

/** Runs the dialogs as a click does, pressing per action, with a launcher that only records. */
struct DialogRun
{
    DialogRun (bool updateAvailable, const juce::String& language, std::vector<int> actions,
               std::function<void (juce::AlertWindow&, const Seen&)> inspect = {})
    {
        // The driver is built before show, so it is already in place when the first window opens.
        // Its records are copied after show returns and before the driver goes out of scope.
        DialogDriver driver (std::move (actions), std::move (inspect));
        UpdateDialogs::show (updateAvailable, language,
                             [this] (const juce::URL& page) { launched.add (page.toString (true)); });
        seen = driver.seen;
        timedOut = driver.timedOut;
    }

    std::vector<Seen> seen;
    juce::StringArray launched;
    bool timedOut = false;
};

// The notice has a warning icon and two buttons whose results are 1 and 2, in that order.
void expectNotice (const Seen& dialog, const ExpectedTexts& expected)
{
    EXPECT_EQ (utf8 (expected.noticeTitle), dialog.title);
    EXPECT_EQ (utf8 (expected.noticeMessage), dialog.message);
    EXPECT_EQ (juce::MessageBoxIconType::WarningIcon, dialog.icon);
    EXPECT_EQ (juce::StringArray (utf8 (expected.openButton), utf8 (expected.laterButton)), dialog.buttons);
    EXPECT_EQ (juce::Array<int> (1, 2), dialog.results);
}

// The about box has no icon and one OK button returning 1.
void expectAbout (const Seen& dialog, const ExpectedTexts& expected)
{
    EXPECT_EQ (utf8 (expected.aboutTitle), dialog.title);
    EXPECT_EQ (utf8 (expected.aboutBody), dialog.message);
    EXPECT_EQ (juce::MessageBoxIconType::NoIcon, dialog.icon);
    EXPECT_EQ (juce::StringArray ("  OK  "), dialog.buttons);
    EXPECT_EQ (juce::Array<int> (1), dialog.results);
}

TEST (UpdateDialogs, WithoutAnUpdateOnlyTheAboutBox)
{
    // The single action 0 presses the OK button of the only window shown.
    const DialogRun run (false, "en-US", { 0 });

    ASSERT_EQ (1u, run.seen.size());
    expectAbout (run.seen[0], expectedFor (Language::english));
    EXPECT_TRUE (run.launched.isEmpty());
    EXPECT_FALSE (run.timedOut);
}

TEST (UpdateDialogs, NoticeThenAboutBoxWhateverTheAnswer)
{
    struct Case
    {
        const char* name;
        int action;
        bool opensPage;
    };

    // Pressing the second button and closing the window both still lead to the about box. Only the
    // first button launches the page.
    const Case cases[] { { "first button", 0, true },
                         { "second button", 1, false },
                         { "closed", DialogDriver::closeWindow, false } };

    for (const auto& c : cases)
    {
        // The second action, 0, dismisses the about box that follows the notice.
        const DialogRun run (true, "en-GB", { c.action, 0 });

        ASSERT_EQ (2u, run.seen.size()) << c.name;
        expectNotice (run.seen[0], expectedFor (Language::english));
        expectAbout (run.seen[1], expectedFor (Language::english));
        // A one-element array: the page must be launched exactly once, at UpdateCheck's address.
        EXPECT_EQ (c.opensPage ? juce::StringArray (UpdateCheck::getWebPageAddress()) : juce::StringArray(),
                   run.launched)
            << c.name;
        EXPECT_FALSE (run.timedOut) << c.name;
    }
}

TEST (UpdateDialogs, ShowsTheLanguageOfTheSystem)
{
    const std::pair<const char*, Language> cases[] {
        { "ja-JP", Language::japanese }, { "zh-CN", Language::chinese }, { "zh-TW", Language::chinese },
        { "de-DE", Language::english },  { "fr", Language::english },
    };

    for (const auto& [code, language] : cases)
    {
        // The notice is declined and the about box is acknowledged, so both windows are seen in
        // the code's language.
        const DialogRun run (true, code, { 1, 0 });

        ASSERT_EQ (2u, run.seen.size()) << code;
        expectNotice (run.seen[0], expectedFor (language));
        expectAbout (run.seen[1], expectedFor (language));
    }
}
/** The default look-and-feel's typeface for a display language, set as an editor's construction sets it. */
void setTypefaceForLanguage (const juce::String& code)
{
    // Stays empty when no typeface is wanted for the language or none of the wanted ones is
    // installed. The empty name is passed on as it is.
    juce::String name;

    if (const auto wanted = KorvaneAudioProcessorEditor::typefaceForDisplayLanguage (code))
        if (const auto installed =
                KorvaneAudioProcessorEditor::installedTypefaceFor (*wanted, juce::Font::findAllTypefaceNames()))
            name = *installed;

    // This changes the process-wide default look-and-feel, so it affects every later dialog and
    // test until it is reset.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (name);
}

/** The outline that the dialogs' typeface draws for a character. */
juce::String outlineOf (juce::juce_wchar character)
{
    // Uses the alert window's message font so the check measures the typeface the dialogs actually
    // draw with.
    const auto font = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();
    auto typeface = juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (font);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    juce::Path outline;

    // The outline is taken only when the character maps to exactly one glyph. Otherwise the empty
    // path's string marks the character as missing.
    if (glyphs.size() == 1)
        typeface->getOutlineForGlyph (glyphs[0], outline);

    // The path's string form lets two outlines be compared by value.
    return outline.toString();
}

TEST (UpdateDialogs, EveryCharacterHasAGlyphAndTheScreenshotsShowThem)
{
    const auto folder = juce::File (KORVANE_TEST_OUTPUT_DIR).getChildFile ("update-dialogs");
    folder.createDirectory();

    for (const auto* code : { "en", "ja", "zh" })
    {
        // Must come first, since outlineOf reads the default look-and-feel.
        setTypefaceForLanguage (code);

        // A missing glyph draws as nothing or as the box that a code point no font has gets too.
        const auto missing = outlineOf (0x10fffd);
        // The same mapping as the dialogs use, so "en", "ja" and "zh" give the English, Japanese
        // and Chinese texts.
        const auto texts = UpdateDialogs::getTexts (UpdateDialogs::chooseLanguage (code));
        const auto all = texts.noticeTitle + texts.noticeMessage + texts.openButton + texts.laterButton
                         + texts.aboutTitle + texts.aboutBody;
        juce::String withoutGlyph;

        for (auto character : all)
        {
            // Blanks and line feeds draw nothing, so they would be reported as missing.
            if (juce::CharacterFunctions::isWhitespace (character))
                continue;

            const auto outline = outlineOf (character);

            if (outline.isEmpty() || outline == missing)
                withoutGlyph += juce::String::charToString (character);
        }

        // On failure, the message lists every character that has no glyph.
        EXPECT_TRUE (withoutGlyph.isEmpty()) << code << ": " << withoutGlyph;

        const DialogRun run (
            true, code, { 1, 0 },
            [&] (juce::AlertWindow& alert, const Seen& dialog)
            {
                // The callback runs for each window. Two buttons mean the notice, otherwise the
                // about box.
                const auto file = folder.getChildFile (juce::String (code)
                                                       + (dialog.buttons.size() == 2 ? "-notice.png" : "-about.png"));
                // FileOutputStream appends to an existing file, so the old screenshot is removed
                // first to keep a single PNG in the file.
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (alert.createComponentSnapshot (alert.getLocalBounds()), out);
            });
        // EXPECT rather than ASSERT, so that the later languages and the typeface reset still run.
        EXPECT_EQ (2u, run.seen.size());
    }

    // Restores the English typeface for the tests that follow.
    setTypefaceForLanguage ("en");
}
} // namespace
