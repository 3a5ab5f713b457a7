#pragma once

// The run loop that a Linux VST3 host offers its plug-ins: their file descriptors and timers, served on the
// thread that runs the loop, the host's UI thread.

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

class HostRunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    /** Serves descriptors and timers on this thread until the condition holds or the time is up; returns the
        condition. */
    bool runUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout);

    // Lives as long as the host: nothing to count.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;

private:
    using Clock = std::chrono::steady_clock;

    struct Descriptor
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    void serveDescriptor (int fd);
    void serveDueTimers();

    // A plug-in may register and unregister from inside a callback, and from its own threads.
    std::mutex lock;
    std::vector<Descriptor> descriptors;
    std::vector<Timer> timers;
};
