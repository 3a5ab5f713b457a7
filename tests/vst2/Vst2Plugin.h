#pragma once

// A minimal VST 2.4 host on fst-dev's interface headers: loads the built module, opens one effect and
// drives it through its dispatcher. JUCE's own VST2 hosting cannot be built on these headers.

#include <pluginterfaces/fst/aeffectx.h>

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

class Vst2Plugin
{
public:
    static constexpr VstInt32 expectedMagic = 0x56737450; // 'VstP'

    explicit Vst2Plugin (const std::string& path)
    {
        module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
            throw std::runtime_error (std::string ("dlopen failed: ") + dlerror());

        using Entry = AEffect* (*) (audioMasterCallback);
        auto entry = reinterpret_cast<Entry> (dlsym (module, "VSTPluginMain"));

        if (entry == nullptr)
            throw std::runtime_error ("no VSTPluginMain");

        effect = entry (&hostCallback);

        if (effect == nullptr)
            throw std::runtime_error ("VSTPluginMain returned no effect");

        dispatch (effOpen);
    }

    ~Vst2Plugin()
    {
        if (effect != nullptr)
        {
            if (resumed)
                dispatch (effMainsChanged, 0, 0);

            dispatch (effClose);
        }

        // The module stays loaded: unloading a JUCE plug-in while its message thread winds down is
        // not what any host does mid-session, and the process ends right after the tests.
    }

    Vst2Plugin (const Vst2Plugin&) = delete;
    Vst2Plugin& operator= (const Vst2Plugin&) = delete;

    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    std::string getString (int opcode, int index = 0)
    {
        char text[256] = {};
        dispatch (opcode, index, 0, text);
        return text;
    }

    void prepare (double sampleRate, int blockSize, bool doublePrecision)
    {
        if (resumed)
            dispatch (effMainsChanged, 0, 0);

        dispatch (effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
        dispatch (effSetBlockSize, 0, blockSize);
        dispatch (effSetProcessPrecision, 0, doublePrecision ? kVstProcessPrecision64 : kVstProcessPrecision32);
        dispatch (effMainsChanged, 0, 1);
        resumed = true;
    }

    /** Processes interleaved-by-channel blocks in place: channels[ch][frame]. */
    template <typename Sample>
    void process (std::vector<std::vector<Sample>>& channels)
    {
        std::vector<Sample*> pointers;

        for (auto& channel : channels)
            pointers.push_back (channel.data());

        const auto frames = channels.empty() ? 0 : (int) channels[0].size();

        if constexpr (std::is_same_v<Sample, double>)
            effect->processDoubleReplacing (effect, pointers.data(), pointers.data(), frames);
        else
            effect->processReplacing (effect, pointers.data(), pointers.data(), frames);
    }

    std::vector<char> getChunk()
    {
        void* data = nullptr;
        const auto size = dispatch (effGetChunk, 0, 0, &data);
        const auto* bytes = static_cast<const char*> (data);
        return bytes != nullptr && size > 0 ? std::vector<char> (bytes, bytes + size) : std::vector<char> {};
    }

    void setChunk (std::vector<char> chunk)
    {
        dispatch (effSetChunk, 0, (VstIntPtr) chunk.size(), chunk.data());
    }

    AEffect* effect = nullptr;

private:
    static VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void* const, float)
    {
        return opcode == audioMasterVersion ? 2400 : 0;
    }

    void* module = nullptr;
    bool resumed = false;
};
