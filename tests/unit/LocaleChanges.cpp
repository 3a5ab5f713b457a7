#include "LocaleChanges.h"

#include <atomic>

// The linker's --wrap option routes the name to the C library's own function.
extern "C" char* __real_setlocale (int category, const char* locale);

namespace
{
std::atomic<int> changes { 0 };
}

extern "C" char* __wrap_setlocale (int category, const char* locale)
{
    if (locale != nullptr)
        ++changes;

    return __real_setlocale (category, locale);
}

int processLocaleChangesSoFar() noexcept
{
    return changes.load();
}
