#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** One question to the maker's web server, asked on a thread of its own: is there a newer version?

    The answer lands in a flag that this object and its thread share. The owner may go at any time
    without waiting: it marks the shared flag abandoned, and a late answer then writes nowhere that
    anybody reads. Every update thread of the module is tracked and joined when the module is
    unloaded, so that none runs on in code that is no longer mapped.
*/
class UpdateCheck
{
public:
    /** What a request came back with. */
    enum class Answer
    {
        noAnswer,       // no stream: no network, refused, TLS failure, time-out, too many redirects
        newerVersion,   // status 202
        noNewerVersion, // any other status
    };

    /** Makes the flag, false; asks nothing yet. */
    UpdateCheck();

    /** Returns at once, also while the request is pending. */
    ~UpdateCheck();

    /** Starts the one request of this object on a new thread and returns at once. If the system
        cannot start the thread, the flag stays false. Call it at most once.
    */
    void start (const juce::String& address = getEndpointAddress());

    /** True once the server answered 202, false after any other status; a request that got no
        answer leaves it as it was. Written by the update thread; any thread may read it.
    */
    std::atomic<bool>& getFlag() const noexcept;

    /** Makes the request and waits for the answer, on the calling thread. The body is never read. */
    static Answer ask (const juce::String& address);

    /** "https://<host>/korvane_update.php?v=<version>", with the host the build was configured with. */
    static juce::String getEndpointAddress();

    /** The maker's web page, "https://<host>/". */
    static juce::String getWebPageAddress();

    /** Waits until every update thread of the module has ended. Runs when the module is unloaded or the
        process exits; each thread ends within its request's time-out, a name lookup included (libcurl
        leaves a lookup that outlasts it to its own thread).
    */
    static void waitForAllThreads();

    static constexpr int connectionTimeoutMs = 3000;
    static constexpr int redirectsToFollow = 5;

    struct Shared;

private:
    const std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};
