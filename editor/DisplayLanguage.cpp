#include "DisplayLanguage.h"

#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

namespace
{
bool isLowerLetters (const juce::String& text, int minLength, int maxLength)
{
    return text.length() >= minLength && text.length() <= maxLength && text.containsOnly ("abcdefghijklmnopqrstuvwxyz");
}

/** "ll_CC.codeset@modifier" read as a code; empty when the name is not of that form. */
juce::String codeFromName (const juce::String& name)
{
    const auto base = name.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);
    const auto language = base.upToFirstOccurrenceOf ("_", false, false);
    const auto territory = base.fromFirstOccurrenceOf ("_", false, false);

    if (! isLowerLetters (language, 2, 3))
        return {};

    if (territory.isEmpty() && ! base.containsChar ('_'))
        return language;

    const auto isTerritory = (territory.length() == 2 && territory.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
                             || (territory.length() == 3 && territory.containsOnly ("0123456789"));
    return isTerritory ? language + "-" + territory : juce::String();
}

/** The ISO codes that an installed locale's data holds; empty if it is not installed or holds none. */
juce::String codeFromLocaleData (const juce::String& name)
{
    // A locale object of our own: the process locale and the calling thread's stay as they are.
    const auto locale = newlocale (LC_ADDRESS_MASK, name.toRawUTF8(), (locale_t) nullptr);

    if (locale == (locale_t) nullptr)
        return {};

    const juce::String language (nl_langinfo_l (_NL_ADDRESS_LANG_AB, locale));
    const juce::String territory (nl_langinfo_l (_NL_ADDRESS_COUNTRY_AB2, locale));
    freelocale (locale);

    if (language.isEmpty())
        return {};

    return territory.isEmpty() ? language : language + "-" + territory;
}

juce::String environmentValue (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String (value) : juce::String();
}
} // namespace

juce::String DisplayLanguage::getCode()
{
    // The first one set and not empty decides, as for the C library's own messages.
    for (const auto* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto name = environmentValue (variable);

        if (name.isNotEmpty())
            return codeForLocale (name);
    }

    return english;
}

juce::String DisplayLanguage::codeForLocale (const juce::String& localeName)
{
    const auto base = localeName.upToFirstOccurrenceOf (".", false, false);

    if (base.isEmpty() || base == "C" || base == "POSIX")
        return english;

    // The C library refuses paths as locale names; so does the name's own reading.
    if (! localeName.containsChar ('/'))
        if (const auto fromData = codeFromLocaleData (localeName); fromData.isNotEmpty())
            return fromData;

    const auto fromName = codeFromName (localeName);
    return fromName.isNotEmpty() ? fromName : english;
}
