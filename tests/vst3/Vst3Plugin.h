#pragma once

// A minimal VST3 host on the interface headers that JUCE ships: loads the built module, makes one
// component with its edit controller, connects them and drives them the way a host does, counting
// what the plug-in reports back.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class Vst3Plugin
{
public:
    /** Where Linux hosts differ. */
    struct HostBehaviour
    {
        /** Offers the host's run loop on the component handler too, as Ardour does, not only on an editor's frame. */
        bool runLoopOnHandler = false;
    };

    /** Loads the module once per process, from the .so inside the bundle. */
    explicit Vst3Plugin (const std::string& modulePath);
    Vst3Plugin (const std::string& modulePath, HostBehaviour behaviour);
    ~Vst3Plugin();

    Vst3Plugin (const Vst3Plugin&) = delete;
    Vst3Plugin& operator= (const Vst3Plugin&) = delete;

    /** IComponent::getState. */
    std::vector<char> getState();

    /** IComponent::setState, then IEditController::setComponentState with the same bytes, as hosts do; like
        Ardour 7.3 loading a preset, while holding the host's process lock. A stream may hand out at most
        maxBytesPerRead bytes per read, as some hosts' streams do. Returns the component's answer. */
    Steinberg::tresult setState (const std::vector<char>& state, int maxBytesPerRead = 0);

    /** Chooses a program as Ardour 7.3 does: holding the host's process lock, it sets the program parameter on
        the controller and queues the value for the processor's next block. */
    void selectProgram (int program);

    /** Opens the plug-in's editor in an X window of the host's, on the display that DISPLAY names, or closes it.
        While it is open, the host's run loop serves the plug-in's descriptors and timers. */
    void openEditor();
    void closeEditor();

    /** Runs the host's run loop on this thread, the host's UI thread, until the condition holds or the time is
        up; returns the condition. */
    bool runUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout);

    /** The controller's value of every parameter, the program-change parameter included. */
    std::vector<double> getValues();

    /** A host-made change: the controller gets the value, and the processor gets it at the next block. */
    void setValue (Steinberg::Vst::ParamID id, double value);

    /** Runs one block of silence, with the queued changes as input. The changes the processor reports
        are counted and applied back to the controller and the next block, as a host applies them. */
    void processBlock();

    std::vector<Steinberg::Vst::ParamID> parameterIds;
    Steinberg::Vst::ParamID programParameterId = Steinberg::Vst::kNoParamId;
    int numPrograms = 0;

    // What the plug-in sent to the host since the last reset of these counters.
    std::atomic<int> performEdits { 0 }, valueRestarts { 0 }, reportedChanges { 0 };

    // Against the host's rules: calls to the component handler made from inside one of the host's own calls on
    // its thread, and restarts that gave up waiting for the host's process lock (the host would wait for good).
    std::atomic<int> callsInsideHostCalls { 0 }, restartsLockedOut { 0 };

    // The thread of the last restart.
    std::atomic<std::thread::id> restartThread {};

private:
    struct Implementation;
    std::unique_ptr<Implementation> implementation;
};
