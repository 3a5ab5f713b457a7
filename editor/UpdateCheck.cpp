#include "UpdateCheck.h"

#include <mutex>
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
    ~UpdateThreads() { joinAll(); }

    /** Starts a thread that runs body, tracked with shared. Throws if either cannot be had, and then
        leaves nothing behind.
    */
    template <typename Body>
    void start (std::shared_ptr<UpdateCheck::Shared> shared, Body&& body)
    {
        std::vector<std::thread> done;

        {
            const std::lock_guard<std::mutex> lock (mutex);

            for (auto i = running.begin(); i != running.end();)
            {
                if (i->shared->finished.load())
                {
                    done.push_back (std::move (i->thread));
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

        // A finished thread has only its return left to run.
        for (auto& finished : done)
            finished.join();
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
    static UpdateThreads threads;
    return threads;
}

// At dlclose this runs before any static object of the module is destroyed, so the threads still find
// the framework's statics (the network code's lock among them) alive while they finish.
__attribute__ ((destructor)) void joinUpdateThreadsAtUnload()
{
    UpdateCheck::waitForAllThreads();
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
