/*
 * A VST3 test host that loads the module, creates its audio-effect component and edit controller,
 * connects them, and runs them in 32-bit stereo at 48 kHz in 256-sample blocks. ProcessLock
 * imitates a host's non-recursive process lock. HostCall wraps the host calls made under that
 * lock, so that ComponentHandler can count callbacks made inside them, and so that its
 * restartComponent, which takes the lock with a deadline, can record whether a restart got through
 * and on which thread. Values from setValue and selectProgram are queued and handed to the
 * processor by the next processBlock, and changes the processor reports are applied back. The run
 * loop is offered through the editor's frame and, if chosen, through the component handler.
 */
#include "Vst3Plugin.h"

#include "HostRunLoop.h"

#include <pluginterfaces/base/coreiids.cpp>
#include <pluginterfaces/base/funknown.cpp>
#include <public.sdk/source/common/memorystream.cpp>
#include <public.sdk/source/vst/vstinitiids.cpp>

#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

// Last: Xlib's macros would rename things in the headers above.
#include <X11/Xlib.h>

using namespace Steinberg;

namespace
{
// Objects that live as long as the host, owned by it: reference counting is not needed.
#define KORVANE_NOT_COUNTED                                                                                            \
    uint32 PLUGIN_API addRef() override                                                                                \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }                                                                                                                  \
    uint32 PLUGIN_API release() override                                                                               \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }

// Gives the plug-in a fixed name and refuses to create any object for it.
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Korvane test host";

        // The bound is inclusive, so the terminating zero is copied too; each char is widened to a
        // TChar.
        for (size_t i = 0; i <= std::strlen (text); ++i)
            name[i] = (Vst::TChar) text[i];

        return kResultOk;
    }

    // Every request is refused, and the out-pointer is cleared.
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid)
            || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    KORVANE_NOT_COUNTED
};

/** The host's process lock, not recursive: a thread that holds it and takes it again waits. Where the host would
    wait for good, waiting here has a deadline. */
class ProcessLock
{
public:
    // Blocks with no deadline until the lock is free, so a thread that already holds it waits for
    // good.
    void lock()
    {
        std::unique_lock<std::mutex> guard (mutex);
        released.wait (guard, [this] { return ! held; });
        held = true;
    }

    bool tryLockFor (std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> guard (mutex);

        // wait_for with a predicate returns false only if the lock is still held when the time
        // runs out, and then the lock is not taken.
        if (! released.wait_for (guard, timeout, [this] { return ! held; }))
            return false;

        held = true;
        return true;
    }

    void unlock()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            held = false;
        }

        // Notifies after the mutex is released; all waiters wake, one of them takes the lock, and
        // the rest wait again on the predicate.
        released.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

// Set while this thread is inside one of the host's calls into the plug-in that hold the process lock.
thread_local bool insideHostCall = false;

/** One of the host's calls into the plug-in, made while holding the process lock. */
class HostCall
{
public:
    explicit HostCall (ProcessLock& l)
        : processLock (l)
    {
        // The lock is taken before the flag is set, and the destructor clears the flag before
        // unlocking, so the flag is set only while this thread holds the lock.
        processLock.lock();
        insideHostCall = true;
    }

    ~HostCall()
    {
        insideHostCall = false;
        processLock.unlock();
    }

    HostCall (const HostCall&) = delete;
    HostCall& operator= (const HostCall&) = delete;

private:
    ProcessLock& processLock;
};

// Records the plug-in's calls back into the host in the counters of the Vst3Plugin that owns it,
// and answers queries for the run loop when the host's behaviour asks for it.
class ComponentHandler final : public Vst::IComponentHandler
{
public:
    ComponentHandler (Vst3Plugin& p, ProcessLock& l, HostRunLoop& loop, Vst3Plugin::HostBehaviour b)
        : plugin (p)
        , processLock (l)
        , runLoop (loop)
        , behaviour (b)
    {
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override
    {
        noteCall();
        return kResultOk;
    }

    tresult PLUGIN_API endEdit (Vst::ParamID) override
    {
        noteCall();
        return kResultOk;
    }

    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override
    {
        noteCall();
        // Each performEdit counts, whichever thread makes it.
        ++plugin.performEdits;
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        noteCall();

        // As Ardour 7.3 does, on any thread but its audio thread.
        if (! processLock.tryLockFor (std::chrono::seconds (2)))
        {
            ++plugin.restartsLockedOut;
            return kResultFalse;
        }

        // The thread of the last restart that got the lock, checked by the tests against the
        // host's UI thread.
        plugin.restartThread = std::this_thread::get_id();

        // Only restarts with kParamValuesChanged count as value restarts; any restart that gets
        // the lock still sets restartThread.
        if ((flags & Vst::kParamValuesChanged) != 0)
            ++plugin.valueRestarts;

        processLock.unlock();
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid)
            || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }

        // Whether a plug-in finds a run loop on the component handler depends on the host
        // behaviour chosen at construction.
        if (behaviour.runLoopOnHandler && FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *object = &runLoop;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    KORVANE_NOT_COUNTED

private:
    void noteCall()
    {
        // Counts a callback only if it comes on the same thread as an open HostCall; calls from
        // other threads while the lock is held are not counted.
        if (insideHostCall)
            ++plugin.callsInsideHostCalls;
    }

    Vst3Plugin& plugin;
    ProcessLock& processLock;
    HostRunLoop& runLoop;
    const Vst3Plugin::HostBehaviour behaviour;
};

/** The frame of the host's window around an editor; on Linux it offers the host's run loop. */
class PlugFrame final : public IPlugFrame
{
public:
    explicit PlugFrame (HostRunLoop& loop)
        : runLoop (loop)
    {
    }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        // Passes the requested size straight back to the view's onSize; the X window itself is not
        // resized.
        return view != nullptr && size != nullptr ? view->onSize (size) : kInvalidArgument;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }

        // Unlike the component handler, the frame always offers the run loop.
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *object = &runLoop;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    KORVANE_NOT_COUNTED

private:
    HostRunLoop& runLoop;
};

// One parameter's queue of points, kept in the order they were added.
class ValueQueue final : public Vst::IParamValueQueue
{
public:
    explicit ValueQueue (Vst::ParamID parameterId)
        : id (parameterId)
    {
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        // Points are appended without sorting or merging, and index is given the position of the
        // new point.
        index = (int32) points.size();
        points.emplace_back (sampleOffset, value);
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }

    KORVANE_NOT_COUNTED

    const Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

// A list of value queues, one per parameter id; the input to a block, or what the processor
// reports back from it.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // A second request for an id returns its existing queue, so several values set for one
        // parameter before a block become several points in a single queue.
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->id == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        }

        index = (int32) queues.size();
        queues.push_back (std::make_unique<ValueQueue> (id));
        return queues.back().get();
    }

    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }

    KORVANE_NOT_COUNTED

    std::vector<std::unique_ptr<ValueQueue>> queues;
};

/** A sizeable stream over a copy of the bytes that hands out at most a given number per read. */
class PiecewiseStream final : public IBStream, public ISizeableStream
{
public:
    // The bytes are copied, so the caller's vector may change or go away while the stream is in
    // use.
    PiecewiseStream (const std::vector<char>& data, int maxBytesPerRead)
        : bytes (data)
        , piece (maxBytesPerRead)
    {
    }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Hands out the least of the request, the piece size and what remains, and never less than
        // 0: with 10 bytes, position 8, a piece of 7 and a request for 4, it gives 2.
        const auto count = std::max (0, std::min ({ numBytes, piece, (int32) bytes.size() - position }));
        std::memcpy (buffer, bytes.data() + position, (size_t) count);
        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        // An empty read at the end still returns kResultOk, with 0 in numBytesRead.
        return kResultOk;
    }

    tresult PLUGIN_API write (void*, int32, int32*) override { return kResultFalse; }

    tresult PLUGIN_API seek (int64 offset, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();

        // The end itself is a valid position; a seek outside 0..size is refused and leaves the
        // position as it was.
        if (base + offset < 0 || base + offset > (int64) bytes.size())
            return kResultFalse;

        position = (int32) (base + offset);

        if (result != nullptr)
            *result = position;

        return kResultTrue;
    }

    tresult PLUGIN_API tell (int64* result) override
    {
        *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) bytes.size();
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        // The object has two interface bases, so each answer is cast to the base that was asked
        // for.
        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            *object = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<IBStream*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    KORVANE_NOT_COUNTED

private:
    const std::vector<char> bytes;
    const int32 piece;
    int32 position = 0;
};

IPluginFactory* loadFactory (const std::string& modulePath)
{
    // The module is opened and ModuleEntry is run only once per process; later calls ignore
    // modulePath and reuse the first module, which is not closed here.
    static void* module = nullptr;

    if (module == nullptr)
    {
        module = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
            throw std::runtime_error (std::string ("dlopen failed: ") + dlerror());

        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));

        if (entry == nullptr || ! entry (module))
            throw std::runtime_error ("ModuleEntry failed");
    }

    // GetPluginFactory is looked up and called on each call; every instance releases the factory
    // it got in its destructor.
    auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));

    if (getFactory == nullptr)
        throw std::runtime_error ("no GetPluginFactory");

    return getFactory();
}

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    // Null for a null object, or for any answer other than kResultOk.
    return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk
               ? static_cast<Interface*> (result)
               : nullptr;
}
} // namespace

struct Vst3Plugin::Implementation
{
    Implementation (Vst3Plugin& plugin, Vst3Plugin::HostBehaviour behaviour)
        : handler (plugin, processLock, runLoop, behaviour)
        , frame (runLoop)
    {
    }

    // Tears down in the reverse order of set-up: the editor, then processing and activation, the
    // connection, the controller and then the component, and last the factory. The members
    // destroyed after this body (handler, frame, run loop, lock) outlive every call made here.
    ~Implementation()
    {
        closeEditor();

        if (processor != nullptr)
        {
            // The processor pointer came from queryInterface, so it is released on its own, apart
            // from the component.
            processor->setProcessing (false);
            processor->release();
        }

        if (component != nullptr)
            component->setActive (false);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        if (controller != nullptr)
        {
            // The handler is detached before terminate, so the controller cannot reach it during
            // or after its teardown.
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();
    }

    void closeEditor()
    {
        if (view != nullptr)
        {
            // The view is told it was removed and loses its frame before its window is destroyed;
            // a second call does nothing, as both pointers are cleared.
            view->removed();
            view->setFrame (nullptr);
            view->release();
            view = nullptr;
        }

        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
            display = nullptr;
        }
    }

    HostApplication host;
    ProcessLock processLock;
    HostRunLoop runLoop;
    // handler and frame take references to processLock and runLoop in the constructor, so those
    // must be declared, and therefore built, before them.
    ComponentHandler handler;
    PlugFrame frame;
    IPlugView* view = nullptr;
    Display* display = nullptr;
    Window window = 0;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    // Changes queued by setValue, selectProgram and processBlock's echo, which the next
    // processBlock hands to the processor.
    ParameterChanges pending;
    // Two channels of 256 floats, used as both the input and the output buffers of every block.
    std::vector<float> silence[2];
};

// Delegates with the default HostBehaviour.
Vst3Plugin::Vst3Plugin (const std::string& modulePath)
    : Vst3Plugin (modulePath, HostBehaviour {})
{
}

Vst3Plugin::Vst3Plugin (const std::string& modulePath, HostBehaviour behaviour)
    : implementation (std::make_unique<Implementation> (*this, behaviour))
{
    // implementation is constructed by now, so a throw further down still runs ~Implementation and
    // releases whatever had been set up.
    auto& i = *implementation;
    i.factory = loadFactory (modulePath);

    // Takes the first class whose category is an audio effect and that yields an IComponent; the
    // loop stops there.
    for (int32 index = 0; index < i.factory->countClasses() && i.component == nullptr; ++index)
    {
        PClassInfo info;

        if (i.factory->getClassInfo (index, &info) != kResultOk
            || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        void* object = nullptr;

        if (i.factory->createInstance (info.cid, Vst::IComponent::iid, &object) == kResultOk)
            i.component = static_cast<Vst::IComponent*> (object);
    }

    if (i.component == nullptr || i.component->initialize (&i.host) != kResultOk)
        throw std::runtime_error ("no audio effect component");

    TUID controllerId;
    void* object = nullptr;

    if (i.component->getControllerClassId (controllerId) != kResultOk
        || i.factory->createInstance (controllerId, Vst::IEditController::iid, &object) != kResultOk)
        throw std::runtime_error ("no edit controller");

    i.controller = static_cast<Vst::IEditController*> (object);

    if (i.controller->initialize (&i.host) != kResultOk)
        throw std::runtime_error ("the edit controller does not initialise");

    i.componentPoint = queryFrom<Vst::IConnectionPoint> (i.component);
    i.controllerPoint = queryFrom<Vst::IConnectionPoint> (i.controller);

    if (i.componentPoint == nullptr || i.controllerPoint == nullptr)
        throw std::runtime_error ("no connection points");

    // Each point is connected to the other, in both directions, before the component handler is
    // set.
    i.componentPoint->connect (i.controllerPoint);
    i.controllerPoint->connect (i.componentPoint);
    i.controller->setComponentHandler (&i.handler);

    // parameterIds follows the controller's order, which is how the tests index it. If several
    // parameters are flagged as program change, the last one wins.
    for (int32 index = 0; index < i.controller->getParameterCount(); ++index)
    {
        Vst::ParameterInfo info {};
        i.controller->getParameterInfo (index, info);
        parameterIds.push_back (info.id);

        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            programParameterId = info.id;
            // The number of programs is one more than the step count: a step count of 4 gives 5.
            numPrograms = info.stepCount + 1;
        }
    }

    i.processor = queryFrom<Vst::IAudioProcessor> (i.component);

    if (i.processor == nullptr)
        throw std::runtime_error ("no audio processor");

    // 32-bit realtime, at most 256 samples, 48 kHz; processBlock always sends exactly 256 samples.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 48000.0 };
    i.processor->setupProcessing (setup);
    // Only bus 0 is activated, for both audio input and output.
    i.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    i.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    i.component->setActive (true);
    i.processor->setProcessing (true);

    for (auto& channel : i.silence)
        channel.assign (256, 0.0f);
}

// Defaulted here, where Implementation is complete, so unique_ptr can destroy it.
Vst3Plugin::~Vst3Plugin() = default;

// The component's state only, as raw bytes; empty if getState fails.
std::vector<char> Vst3Plugin::getState()
{
    MemoryStream stream;

    if (implementation->component->getState (&stream) != kResultOk)
        return {};

    return { stream.getData(), stream.getData() + stream.getSize() };
}

// Restores the component and then the controller from the same bytes, under a HostCall, so
// callbacks made during the restore count as inside the host's call. Only the component's result
// is returned.
tresult Vst3Plugin::setState (const std::vector<char>& state, int maxBytesPerRead)
{
    const auto restore = [this] (IBStream& stream)
    {
        const HostCall call (implementation->processLock);
        // The stream is rewound first because writing a MemoryStream leaves it at its end, and
        // rewound again because the component's read has consumed it.
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        const auto result = implementation->component->setState (&stream);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        implementation->controller->setComponentState (&stream);
        return result;
    };

    // A positive piece size chooses PiecewiseStream, to imitate hosts that hand out a state in
    // pieces; otherwise a MemoryStream gives it in full.
    if (maxBytesPerRead > 0)
    {
        PiecewiseStream stream (state, maxBytesPerRead);
        return restore (stream);
    }

    MemoryStream stream;
    int32 written = 0;

    if (! state.empty())
        stream.write (const_cast<char*> (state.data()), (int32) state.size(), &written);

    return restore (stream);
}

void Vst3Plugin::selectProgram (int program)
{
    auto& i = *implementation;
    // Normalised over the range of the program parameter: program 3 of 5 gives 3/4 = 0.75; with
    // fewer than two programs it is 0.
    const auto value = numPrograms > 1 ? (double) program / (numPrograms - 1) : 0.0;
    // Both the queueing and the controller call happen under the process lock, as in a host that
    // holds its lock while it sets the program.
    const HostCall call (i.processLock);
    int32 index = 0;
    // index only receives out-values: first the queue's position, then the point's.
    i.pending.addParameterData (programParameterId, index)->addPoint (0, value, index);
    i.controller->setParamNormalized (programParameterId, value);
}

void Vst3Plugin::openEditor()
{
    auto& i = *implementation;

    // A second call while the editor is open does nothing.
    if (i.view != nullptr)
        return;

    // Opens the display named by DISPLAY, so opening an editor needs an X server.
    i.display = XOpenDisplay (nullptr);

    if (i.display == nullptr)
        throw std::runtime_error ("no X display");

    i.window = XCreateSimpleWindow (i.display, DefaultRootWindow (i.display), 0, 0, 512, 640, 0, 0, 0);
    XMapWindow (i.display, i.window);
    // XSync makes sure the window exists on the server before the editor embeds into it.
    XSync (i.display, False);

    i.view = i.controller->createView (Vst::ViewType::kEditor);

    // A throw here or below leaves display and view set; closeEditor, or the destructor, tears
    // them down.
    if (i.view == nullptr || i.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
        throw std::runtime_error ("no editor for an X11 window");

    i.view->setFrame (&i.frame);

    if (i.view->attached (reinterpret_cast<void*> (i.window), kPlatformTypeX11EmbedWindowID) != kResultOk)
        throw std::runtime_error ("the editor did not attach to the host's window");
}

void Vst3Plugin::closeEditor()
{
    implementation->closeEditor();
}

bool Vst3Plugin::runUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // Serves the run loop on the calling thread, which the tests treat as the host's UI thread.
    return implementation->runLoop.runUntil (condition, timeout);
}

std::vector<double> Vst3Plugin::getValues()
{
    std::vector<double> values;

    // One value per parameter, in the order of parameterIds.
    for (auto id : parameterIds)
        values.push_back (implementation->controller->getParamNormalized (id));

    return values;
}

void Vst3Plugin::setValue (Vst::ParamID id, double value)
{
    // The controller gets the value first, as when the host edits it, then the processor gets it
    // with the next block; this does not happen under the process lock.
    implementation->controller->setParamNormalized (id, value);
    int32 index = 0;
    implementation->pending.addParameterData (id, index)->addPoint (0, value, index);
}

void Vst3Plugin::processBlock()
{
    auto& i = *implementation;
    ParameterChanges input;
    // Swapping hands over all queued changes and leaves pending empty, so anything queued during
    // process waits for the next block.
    std::swap (input.queues, i.pending.queues);
    ParameterChanges output;

    float* channels[2] = { i.silence[0].data(), i.silence[1].data() };
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = outputBus.numChannels = 2;
    // Input and output share the same buffers, so the block is processed in place over the
    // silence.
    inputBus.channelBuffers32 = outputBus.channelBuffers32 = channels;

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = 256;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &input;
    data.outputParameterChanges = &output;
    i.processor->process (data);

    // Each queue with points counts as one reported change. Its last value is applied to the
    // controller and queued back to the processor for the next block.
    for (auto& queue : output.queues)
    {
        if (queue->points.empty())
            continue;

        ++reportedChanges;
        const auto value = queue->points.back().second;
        i.controller->setParamNormalized (queue->id, value);
        int32 index = 0;
        i.pending.addParameterData (queue->id, index)->addPoint (0, value, index);
    }
}
