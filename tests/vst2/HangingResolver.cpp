// Preloaded into the unload test: a name server that never answers in time, for the update host only. Its
// lookups take KORVANE_LOOKUP_SECONDS (default 8) and then fail; every other name goes to the C library.
// Nothing reaches a real name server or the system's resolver configuration for the update host.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <thread>

extern "C"
{
    /** Lookups of the update host begun and ended; the test reads them through dlsym. */
    std::atomic<int> korvaneHangingLookupsBegun { 0 };
    std::atomic<int> korvaneHangingLookupsEnded { 0 };

    int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
    {
        if (node != nullptr && std::strcmp (node, KORVANE_UPDATE_HOST_NAME) == 0)
        {
            ++korvaneHangingLookupsBegun;
            const auto* seconds = std::getenv ("KORVANE_LOOKUP_SECONDS");
            std::this_thread::sleep_for (std::chrono::seconds (seconds != nullptr ? std::atoi (seconds) : 8));
            ++korvaneHangingLookupsEnded;
            return EAI_AGAIN;
        }

        using Real = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
        static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "getaddrinfo"));
        return real (node, service, hints, result);
    }
}
