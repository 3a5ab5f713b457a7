#pragma once

/** How many times so far, on any thread, the process locale was set (setlocale with a locale name, as
    opposed to a query) from the test executable's own objects, the plug-in's shared code and the framework
    included (wrapped at link time). A change that is put back at once is still counted: other threads of a
    host see it while it lasts.
*/
int processLocaleChangesSoFar() noexcept;
