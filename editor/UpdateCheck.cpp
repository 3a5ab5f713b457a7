#include "UpdateCheck.h"

#include <cstdlib>
#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifndef KORVANE_UPDATE_HOST
#error "KORVANE_UPDATE_HOST comes from the build"
#endif

struct UpdateCheck::Shared
{
    std::atomic<bool> updateAvailable { false };
    std::atomic<bool> abandoned { false };
    std::atomic<bool> finished { false };
};

namespace
{
/** Every update thread the module has started and not yet joined. */
class UpdateThreads
{
public:
    /** Starts a thread that runs body, tracked with shared. Throws if either cannot be had, and then
        leaves nothing behind.
    */
    template <typename Body>
    void start (std::shared_ptr<UpdateCheck::Shared> shared, Body&& body)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // Joined here, before anything below can throw: a joinable thread must never be destroyed. A
        // finished thread has only its return left to run, and none of them takes this lock.
        for (auto i = running.begin(); i != running.end();)
        {
            if (i->shared->finished.load())
            {
                i->thread.join();
                i = running.erase (i);
            }
            else
            {
                ++i;
            }
        }

        // The entry first: once the thread runs, nothing may fail before it is tracked.
        running.push_back ({ std::thread(), std::move (shared) });

        try
        {
            running.back().thread = std::thread (std::forward<Body> (body));
        }
        catch (...)
        {
            running.pop_back();
            throw;
        }
    }

    void joinAll()
    {
        std::vector<Entry> all;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            all.swap (running);
        }

        for (auto& entry : all)
            entry.thread.join();
    }

private:
    struct Entry
    {
        std::thread thread;
        std::shared_ptr<UpdateCheck::Shared> shared;
    };

    std::mutex mutex;
    std::vector<Entry> running;
};

UpdateThreads& updateThreads()
{
    // Never destroyed: at process exit the static destructors run before the join at unload below, at
    // dlclose after it, and every join must find the registry. It holds no memory once joinAll has run.
    alignas (UpdateThreads) static unsigned char storage[sizeof (UpdateThreads)];
    static UpdateThreads* const threads = []
    {
        auto* made = new (storage) UpdateThreads();
        // At process exit, also join where a static made now would be destroyed: before the framework's
        // statics that the threads use, which are made later.
        std::atexit ([] { UpdateCheck::waitForAllThreads(); });
        return made;
    }();
    return *threads;
}

// At dlclose this runs before any static object of the module is destroyed, so the threads still find
// the framework's statics (the network code's lock among them) alive while they finish.
__attribute__ ((destructor)) void joinUpdateThreadsAtUnload()
{
    UpdateCheck::waitForAllThreads();
}

/** libcurl may leave a name lookup running on a thread of its own after the request has timed out (see
    the framework patch in formats/). That thread runs only libcurl's and the C library's code, so libcurl
    stays loaded for the life of the process, also after this module is unloaded.

    libcurl also sets up its TLS library on first use, and that library registers its own clean-up at
    process exit. Set up here, on the calling thread and before the registry registers its join at exit,
    the join runs first at exit: a request still running never meets a TLS library being torn down, and
    no update thread sets it up while the process exits.
*/
void prepareLibcurl()
{
    static const bool prepared = []
    {
        curl_global_init (CURL_GLOBAL_DEFAULT);
        Dl_info info {};

        if (dladdr (reinterpret_cast<void*> (&curl_easy_init), &info) == 0 || info.dli_fname == nullptr)
            return false;

        return dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();

    juce::ignoreUnused (prepared);
}

const char* const updateHost = KORVANE_UPDATE_HOST;
} // namespace

UpdateCheck::UpdateCheck()
    : shared (std::make_shared<Shared>())
{
}

UpdateCheck::~UpdateCheck()
{
    shared->abandoned = true;
}

std::atomic<bool>& UpdateCheck::getFlag() const noexcept
{
    return shared->updateAvailable;
}

void UpdateCheck::start (const juce::String& address)
{
    // Before the registry's first use: see prepareLibcurl.
    prepareLibcurl();

    try
    {
        updateThreads().start (shared,
                               [shared = shared, address]
                               {
                                   const auto answer = ask (address);

                                   if (! shared->abandoned.load() && answer != Answer::noAnswer)
                                       shared->updateAvailable = answer == Answer::newerVersion;

                                   shared->finished = true;
                               });
    }
    catch (const std::exception&)
    {
        // No thread, no check: the flag stays false and the window works as usual.
    }
}

UpdateCheck::Answer UpdateCheck::ask (const juce::String& address)
{
    int statusCode = 0;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (connectionTimeoutMs)
                             .withStatusCode (&statusCode)
                             .withNumRedirectsToFollow (redirectsToFollow);

    if (juce::URL (address).createInputStream (options) == nullptr)
        return Answer::noAnswer;

    return statusCode == 202 ? Answer::newerVersion : Answer::noNewerVersion;
}

juce::String UpdateCheck::getEndpointAddress()
{
    return "https://" + juce::String (updateHost) + "/korvane_update.php?v=" JucePlugin_VersionString;
}

juce::String UpdateCheck::getWebPageAddress()
{
    return "https://" + juce::String (updateHost) + "/";
}

void UpdateCheck::waitForAllThreads()
{
    updateThreads().joinAll();
}
