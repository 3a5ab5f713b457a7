#pragma once

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

/** Sets environment variables (none to unset) and puts back what they held when it goes. */
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment (const std::map<std::string, std::optional<std::string>>& values)
    {
        for (const auto& [name, value] : values)
        {
            const auto* old = std::getenv (name.c_str());
            saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
            set (name, value);
        }
    }

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
            set (name, value);
    }

    /** Only `language` as LANG: the variables that outrank it are unset. */
    static ScopedEnvironment lang (const std::string& language)
    {
        return ScopedEnvironment (
            { { "LANG", language }, { "LC_ALL", std::nullopt }, { "LC_MESSAGES", std::nullopt } });
    }

    ScopedEnvironment (ScopedEnvironment&&) = default;

private:
    static void set (const std::string& name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            setenv (name.c_str(), value->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

    std::map<std::string, std::optional<std::string>> saved;
};

/** The whole process in another locale, as a GTK host puts itself into the user's; restored when it goes. */
class ScopedProcessLocale
{
public:
    explicit ScopedProcessLocale (const char* name)
        : saved (std::setlocale (LC_ALL, nullptr))
    {
        ok = std::setlocale (LC_ALL, name) != nullptr;
    }

    ~ScopedProcessLocale() { std::setlocale (LC_ALL, saved.c_str()); }

    bool ok = false;

private:
    std::string saved;
};

/** The process locale's name as the C library reports it. */
inline std::string processLocale()
{
    return std::setlocale (LC_ALL, nullptr);
}
