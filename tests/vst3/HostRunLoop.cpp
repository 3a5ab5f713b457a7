/*
 * Implements the Linux run loop that the host offers its plug-ins. Plug-ins register
 * file-descriptor handlers and periodic timers under one mutex, from any thread. runUntil runs on
 * the calling thread: it polls the registered descriptors and wakes by the next timer's due time,
 * or after at most 5 ms, then calls the handlers that are ready. Handlers are gathered under the
 * lock and called without it, so a callback may register or unregister. Before each call, the
 * handler is looked up again, so one removed by an earlier callback in the same pass is skipped.
 */
#include "HostRunLoop.h"

#include <pluginterfaces/base/funknown.h>

#include <poll.h>

#include <algorithm>

namespace Steinberg
{
// Defines the interface identifiers of these SDK interfaces in this program, so that their ::iid
// can be compared in queryInterface.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (Linux::IRunLoop)
DEF_CLASS_IID (Linux::IEventHandler)
DEF_CLASS_IID (Linux::ITimerHandler)
} // namespace Steinberg

using namespace Steinberg;

tresult HostRunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // Rejects a null handler or a negative descriptor; the same handler may be registered for
    // several descriptors.
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;

    const std::lock_guard<std::mutex> guard (lock);
    descriptors.push_back ({ handler, fd });
    return kResultTrue;
}

tresult HostRunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Removes every entry of this handler, whatever its descriptor, and reports kInvalidArgument
    // when there was none.
    const auto end = std::remove_if (descriptors.begin(), descriptors.end(),
                                     [handler] (const Descriptor& d) { return d.handler == handler; });
    const auto found = end != descriptors.end();
    descriptors.erase (end, descriptors.end());
    return found ? kResultTrue : kInvalidArgument;
}

tresult HostRunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval is refused.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const std::lock_guard<std::mutex> guard (lock);
    const std::chrono::milliseconds interval ((long long) milliseconds);
    // The first call falls one interval after registration, not at once.
    timers.push_back ({ handler, interval, Clock::now() + interval });
    return kResultTrue;
}

tresult HostRunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto end =
        std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; });
    const auto found = end != timers.end();
    timers.erase (end, timers.end());
    return found ? kResultTrue : kInvalidArgument;
}

bool HostRunLoop::runUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;

    while (! condition())
    {
        const auto now = Clock::now();

        // At the deadline the condition is evaluated once more, so it is what the caller gets
        // back.
        if (now >= end)
            return condition();

        std::vector<pollfd> fds;
        // The 5 ms cap makes the condition get rechecked at least that often, even with no
        // descriptor or timer; an earlier timer pulls the wake time in.
        auto wake = std::min (end, now + std::chrono::milliseconds (5));

        {
            const std::lock_guard<std::mutex> guard (lock);

            for (const auto& d : descriptors)
                fds.push_back ({ d.fd, POLLIN, 0 });

            for (const auto& t : timers)
                wake = std::min (wake, t.due);
        }

        // A timer already past due gives a negative wait, which is clamped to 0 so that poll
        // returns at once; duration_cast truncates, so 4.9 ms becomes 4.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (wake - now).count();
        ::poll (fds.data(), fds.size(), (int) std::max<long long> (0, wait));

        // Hang-up and error also count, so a handler learns that its descriptor closed.
        for (const auto& fd : fds)
            if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                serveDescriptor (fd.fd);

        serveDueTimers();
    }

    return true;
}

void HostRunLoop::serveDescriptor (int fd)
{
    std::vector<Linux::IEventHandler*> handlers;

    {
        const std::lock_guard<std::mutex> guard (lock);

        for (const auto& d : descriptors)
            if (d.fd == fd)
                handlers.push_back (d.handler);
    }

    for (auto* handler : handlers)
    {
        // One callback may have unregistered the next.
        {
            // The lock is taken again only for the lookup, and released before the call.
            const std::lock_guard<std::mutex> guard (lock);

            if (std::none_of (descriptors.begin(), descriptors.end(),
                              [&] (const Descriptor& d) { return d.handler == handler && d.fd == fd; }))
                continue;
        }

        // Called without the lock, since std::mutex is not recursive and the handler may register
        // or unregister from inside.
        handler->onFDIsSet (fd);
    }
}

void HostRunLoop::serveDueTimers()
{
    std::vector<Linux::ITimerHandler*> due;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto now = Clock::now();

        for (auto& t : timers)
        {
            // The next due time counts from now, not from the old due time, so a 10 ms timer
            // served 25 ms late fires once and is next due 10 ms later, not in a burst.
            if (t.due <= now)
            {
                due.push_back (t.handler);
                t.due = now + t.interval;
            }
        }
    }

    for (auto* handler : due)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);

            // Only the handler is checked, so a timer removed and registered again by an earlier
            // callback still fires in this pass.
            if (std::none_of (timers.begin(), timers.end(),
                              [handler] (const Timer& t) { return t.handler == handler; }))
                continue;
        }

        handler->onTimer();
    }
}

tresult HostRunLoop::queryInterface (const TUID iid, void** object)
{
    // Answers only IRunLoop and FUnknown; addRef and release count nothing, so the caller holds no
    // reference of its own.
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *object = this;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}
