/*
 * Checks that DisplayLanguage turns a locale name, or the locale the environment selects for
 * messages, into a language code with a hyphen before the region, and that it falls back to
 * "en-US" when no language can be read. The first test hands codeForLocale a table of names. The
 * second sets LC_ALL, LC_MESSAGES and LANG through ScopedEnvironment and reads getCode. Its rows
 * expect the first of those three that is set and non-empty to decide, and the other categories to
 * be ignored.
 */
#include "DisplayLanguage.h"
#include "ScopedLocale.h"

#include <gtest/gtest.h>

namespace
{
TEST (DisplayLanguage, CodeOfALocaleFromItsDataOrItsName)
{
    // The rows expect the charset after "." and the modifier after "@" to be dropped and the
    // underscore to become a hyphen, so "sr_RS@latin" gives "sr-RS". Names that carry a path, a
    // whole word or a lowercase region are expected to give "en-US".
    const std::pair<const char*, const char*> cases[] {
        // Installed by scripts/setup.sh: read from the locale's own data.
        { "de_DE.UTF-8", "de-DE" },
        { "fr_FR.UTF-8", "fr-FR" },
        { "ja_JP.UTF-8", "ja-JP" },
        { "ja_JP.utf8", "ja-JP" },
        { "zh_CN.UTF-8", "zh-CN" },
        { "zh_TW.UTF-8", "zh-TW" },
        // Not installed here: read from the name, never English by default.
        { "pt_BR.UTF-8", "pt-BR" },
        { "ja_JP.eucJP", "ja-JP" },
        { "sr_RS@latin", "sr-RS" },
        { "es_419", "es-419" },
        { "ko", "ko" },
        // No language at all.
        { "C", "en-US" },
        { "C.UTF-8", "en-US" },
        { "POSIX", "en-US" },
        { "", "en-US" },
        { "../../tmp/ja_JP", "en-US" },
        { "Japanese", "en-US" },
        { "ja_jp", "en-US" },
    };

    for (const auto& [name, code] : cases)
        EXPECT_EQ (juce::String (code), DisplayLanguage::codeForLocale (name)) << "\"" << name << "\"";
}

TEST (DisplayLanguage, TheLocaleForMessagesDecidesAsTheCLibraryResolvesIt)
{
    using Values = std::map<std::string, std::optional<std::string>>;
    const auto none = std::nullopt;

    // The rows trace the order of precedence. A non-empty LC_ALL beats both others, so the "ja_JP"
    // row gives "ja-JP". An empty LC_ALL is skipped, so LC_MESSAGES "zh_TW" wins. A non-empty "C"
    // in LC_ALL still decides and gives "en-US".
    const std::pair<Values, const char*> cases[] {
        { { { "LC_ALL", none }, { "LC_MESSAGES", none }, { "LANG", "de_DE.UTF-8" } }, "de-DE" },
        { { { "LC_ALL", none }, { "LC_MESSAGES", none }, { "LANG", "ja_JP.UTF-8" } }, "ja-JP" },
        { { { "LC_ALL", none }, { "LC_MESSAGES", none }, { "LANG", "zh_CN.UTF-8" } }, "zh-CN" },
        { { { "LC_ALL", none }, { "LC_MESSAGES", none }, { "LANG", "zh_TW.UTF-8" } }, "zh-TW" },
        { { { "LC_ALL", none }, { "LC_MESSAGES", none }, { "LANG", "C" } }, "en-US" },
        { { { "LC_ALL", none }, { "LC_MESSAGES", none }, { "LANG", none } }, "en-US" },
        { { { "LC_ALL", "" }, { "LC_MESSAGES", "" }, { "LANG", "" } }, "en-US" },
        { { { "LC_ALL", "ja_JP.UTF-8" }, { "LC_MESSAGES", "de_DE.UTF-8" }, { "LANG", "zh_CN.UTF-8" } }, "ja-JP" },
        { { { "LC_ALL", "" }, { "LC_MESSAGES", "zh_TW.UTF-8" }, { "LANG", "de_DE.UTF-8" } }, "zh-TW" },
        { { { "LC_ALL", "C" }, { "LC_MESSAGES", none }, { "LANG", "ja_JP.UTF-8" } }, "en-US" },
        // The other categories do not decide the language.
        { { { "LC_ALL", none }, { "LC_MESSAGES", none }, { "LANG", "C" }, { "LC_CTYPE", "ja_JP.UTF-8" } }, "en-US" },
    };

    for (const auto& [values, code] : cases)
    {
        // A ScopedEnvironment is built for each row, so that row's values are in place when
        // getCode reads them.
        const ScopedEnvironment environment (values);
        // The failure message uses values.at for all three keys, which works only because every
        // row lists LC_ALL, LC_MESSAGES and LANG; a missing key would throw std::out_of_range.
        EXPECT_EQ (juce::String (code), DisplayLanguage::getCode())
            << "LC_ALL=" << values.at ("LC_ALL").value_or ("(unset)")
            << " LC_MESSAGES=" << values.at ("LC_MESSAGES").value_or ("(unset)")
            << " LANG=" << values.at ("LANG").value_or ("(unset)");
    }
}
} // namespace
