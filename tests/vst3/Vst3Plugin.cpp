#include "Vst3Plugin.h"

#include <pluginterfaces/base/coreiids.cpp>
#include <pluginterfaces/base/funknown.cpp>
#include <public.sdk/source/common/memorystream.cpp>
#include <public.sdk/source/vst/vstinitiids.cpp>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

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

class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Korvane test host";

        for (size_t i = 0; i <= std::strlen (text); ++i)
            name[i] = (Vst::TChar) text[i];

        return kResultOk;
    }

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

class ComponentHandler final : public Vst::IComponentHandler
{
public:
    explicit ComponentHandler (Vst3Plugin& p)
        : plugin (p)
    {
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override
    {
        ++plugin.performEdits;
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
            ++plugin.valueRestarts;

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

        *object = nullptr;
        return kNoInterface;
    }

    KORVANE_NOT_COUNTED

private:
    Vst3Plugin& plugin;
};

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
    PiecewiseStream (const std::vector<char>& data, int maxBytesPerRead)
        : bytes (data)
        , piece (maxBytesPerRead)
    {
    }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = std::max (0, std::min ({ numBytes, piece, (int32) bytes.size() - position }));
        std::memcpy (buffer, bytes.data() + position, (size_t) count);
        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void*, int32, int32*) override { return kResultFalse; }

    tresult PLUGIN_API seek (int64 offset, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();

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

    auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));

    if (getFactory == nullptr)
        throw std::runtime_error ("no GetPluginFactory");

    return getFactory();
}

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk
               ? static_cast<Interface*> (result)
               : nullptr;
}
} // namespace

struct Vst3Plugin::Implementation
{
    explicit Implementation (Vst3Plugin& plugin)
        : handler (plugin)
    {
    }

    ~Implementation()
    {
        if (processor != nullptr)
        {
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

    HostApplication host;
    ComponentHandler handler;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    ParameterChanges pending;
    std::vector<float> silence[2];
};

Vst3Plugin::Vst3Plugin (const std::string& modulePath)
    : implementation (std::make_unique<Implementation> (*this))
{
    auto& i = *implementation;
    i.factory = loadFactory (modulePath);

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

    i.componentPoint->connect (i.controllerPoint);
    i.controllerPoint->connect (i.componentPoint);
    i.controller->setComponentHandler (&i.handler);

    for (int32 index = 0; index < i.controller->getParameterCount(); ++index)
    {
        Vst::ParameterInfo info {};
        i.controller->getParameterInfo (index, info);
        parameterIds.push_back (info.id);

        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            programParameterId = info.id;
            numPrograms = info.stepCount + 1;
        }
    }

    i.processor = queryFrom<Vst::IAudioProcessor> (i.component);

    if (i.processor == nullptr)
        throw std::runtime_error ("no audio processor");

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 48000.0 };
    i.processor->setupProcessing (setup);
    i.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    i.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    i.component->setActive (true);
    i.processor->setProcessing (true);

    for (auto& channel : i.silence)
        channel.assign (256, 0.0f);
}

Vst3Plugin::~Vst3Plugin() = default;

std::vector<char> Vst3Plugin::getState()
{
    MemoryStream stream;

    if (implementation->component->getState (&stream) != kResultOk)
        return {};

    return { stream.getData(), stream.getData() + stream.getSize() };
}

tresult Vst3Plugin::setState (const std::vector<char>& state, int maxBytesPerRead)
{
    const auto restore = [this] (IBStream& stream)
    {
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        const auto result = implementation->component->setState (&stream);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        implementation->controller->setComponentState (&stream);
        return result;
    };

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

std::vector<double> Vst3Plugin::getValues()
{
    std::vector<double> values;

    for (auto id : parameterIds)
        values.push_back (implementation->controller->getParamNormalized (id));

    return values;
}

void Vst3Plugin::setValue (Vst::ParamID id, double value)
{
    implementation->controller->setParamNormalized (id, value);
    int32 index = 0;
    implementation->pending.addParameterData (id, index)->addPoint (0, value, index);
}

void Vst3Plugin::processBlock()
{
    auto& i = *implementation;
    ParameterChanges input;
    std::swap (input.queues, i.pending.queues);
    ParameterChanges output;

    float* channels[2] = { i.silence[0].data(), i.silence[1].data() };
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = outputBus.numChannels = 2;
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
