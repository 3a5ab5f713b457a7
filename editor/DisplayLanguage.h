#pragma once

#include <juce_core/juce_core.h>

/** The display language as a code such as "ja-JP", "zh-CN" or "de-DE", the form the framework gives on
    other systems. On Linux the framework gives language names instead ("Japanese-Japan"), and it sets the
    whole process to the user's locale while it asks; this reads the locale data without touching the
    process locale, so it is safe to call from a plug-in on any thread.
*/
class DisplayLanguage
{
public:
    /** The language of the locale that governs messages, as the C library resolves it from the environment
        (LC_ALL, then LC_MESSAGES, then LANG). "C", "POSIX", unset or empty give English.
    */
    static juce::String getCode();

    /** The code for one locale name: from the locale's own data when it is installed, else from the name
        itself ("pt_BR.UTF-8" gives "pt-BR"); English for "C", "POSIX", empty or a name that is no locale.
    */
    static juce::String codeForLocale (const juce::String& localeName);

    /** What the framework answers for an English system elsewhere. */
    static constexpr const char* english = "en-US";
};
