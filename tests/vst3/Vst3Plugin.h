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
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Vst3Plugin
{
public:
    /** Loads the module once per process, from the .so inside the bundle. */
    explicit Vst3Plugin (const std::string& modulePath);
    ~Vst3Plugin();

    Vst3Plugin (const Vst3Plugin&) = delete;
    Vst3Plugin& operator= (const Vst3Plugin&) = delete;

    /** IComponent::getState. */
    std::vector<char> getState();

    /** IComponent::setState, then IEditController::setComponentState with the same bytes, as hosts do.
        A stream may hand out at most maxBytesPerRead bytes per read, as some hosts' streams do. Returns
        the component's answer. */
    Steinberg::tresult setState (const std::vector<char>& state, int maxBytesPerRead = 0);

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

private:
    struct Implementation;
    std::unique_ptr<Implementation> implementation;
};
