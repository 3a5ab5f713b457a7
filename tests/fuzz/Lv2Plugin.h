/*
 * The constructor throws std::runtime_error when the module will not load, has no descriptor,
 * fails to instantiate or has no state interface. URIDs are positions in uris plus one, handed out
 * on first request, so one URI keeps one number for the instance's life. The plug-in calls back
 * through static functions whose handle is this: storing keeps only the StateString property, and
 * retrieving serves either that property or a program number, as programToRetrieve selects.
 */
#pragma once

// A minimal LV2 host: loads the built module, makes one instance with the features it requires, saves and
// restores its state through its state:interface, keeping the stored property in memory, and runs it.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

class Lv2Plugin
{
public:
    Lv2Plugin (const std::string& modulePath, const std::string& bundlePath)
    {
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here instead of
        // partway through a run.
        void* module = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
            throw std::runtime_error (std::string ("dlopen failed: ") + dlerror());

        auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (module, "lv2_descriptor"));
        // Only index 0 is asked for, the first plug-in the module describes.
        descriptor = entry != nullptr ? entry (0) : nullptr;

        if (descriptor == nullptr)
            throw std::runtime_error ("no LV2 descriptor");

        // The option's value points at maxBlockLength itself; the all-zero entry after it ends the
        // list.
        options[0] = {
            LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int),
            &maxBlockLength
        };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        // The instance always runs at 48000 Hz; features refers to members that are set up before
        // this body runs.
        instance = descriptor->instantiate (descriptor, 48000.0, bundlePath.c_str(), features);

        if (instance == nullptr)
            throw std::runtime_error ("the plug-in does not instantiate");

        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));

        if (state == nullptr)
            throw std::runtime_error ("no state interface");
    }

    ~Lv2Plugin()
    {
        // cleanup runs whether or not the instance was activated; deactivate runs only after
        // activate.
        if (active && descriptor->deactivate != nullptr)
            descriptor->deactivate (instance);

        descriptor->cleanup (instance);
    }

    Lv2Plugin (const Lv2Plugin&) = delete;
    Lv2Plugin& operator= (const Lv2Plugin&) = delete;

    /** The state property the plug-in stores, as the host keeps it. */
    std::vector<char> save()
    {
        // Cleared first, so a save that stores no StateString property returns an empty vector.
        stored.clear();
        state->save (instance, &storeProperty, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        return stored;
    }

    /** Restores a stored state property of the given bytes; returns the plug-in's answer. */
    LV2_State_Status restore (const std::vector<char>& property)
    {
        toRetrieve = property;
        // -1 makes retrieveProperty serve the StateString bytes and no Program key.
        programToRetrieve = -1;
        return state->restore (instance, &retrieveProperty, this, 0, features);
    }

    /** Restores a program preset, as a host does from the plug-in's preset list. */
    LV2_State_Status restoreProgram (int32_t program)
    {
        // With a program set, retrieveProperty withholds StateString, so the plug-in sees only the
        // program number.
        programToRetrieve = program;
        return state->restore (instance, &retrieveProperty, this, 0, features);
    }

    /** For hosts that run the plug-in: its ports, activation and blocks of up to maxBlockLength frames. */
    void connect (uint32_t port, void* data) { descriptor->connect_port (instance, port, data); }

    void activate()
    {
        if (descriptor->activate != nullptr)
            descriptor->activate (instance);

        // Set even when the plug-in has no activate function, so the destructor still calls
        // deactivate if one exists.
        active = true;
    }

    void run (uint32_t frames) { descriptor->run (instance, frames); }

    LV2_URID_Map& getUridMap() { return uridMap; }

    int32_t maxBlockLength = 512;

private:
    LV2_URID map (const char* uri)
    {
        // Linear search: the first URI mapped gets 1, the second 2, and 0, which LV2 keeps for
        // failure, is never given.
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    bool isKey (uint32_t key, const char* suffix) const
    {
        if (key == 0 || key > uris.size())
            return false;

        const auto& uri = uris[key - 1];
        const auto length = std::strlen (suffix);
        // Compares only the trailing characters, so any mapped URI ending in the suffix matches.
        return uri.size() >= length && uri.compare (uri.size() - length, length, suffix) == 0;
    }

    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<Lv2Plugin*> (handle)->map (uri);
    }

    static LV2_State_Status storeProperty (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                           uint32_t, uint32_t)
    {
        auto& self = *static_cast<Lv2Plugin*> (handle);

        // Properties under other keys are dropped, yet still reported as stored.
        if (self.isKey (key, "StateString"))
            self.stored.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);

        return LV2_STATE_SUCCESS;
    }

    static const void* retrieveProperty (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                         uint32_t* flags)
    {
        auto& self = *static_cast<Lv2Plugin*> (handle);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

        if (self.isKey (key, "Program") && self.programToRetrieve >= 0)
        {
            *size = sizeof (int32_t);
            *type = self.map (LV2_ATOM__Int);
            // Points at the member, which stays valid as long as this object does.
            return &self.programToRetrieve;
        }

        if (self.isKey (key, "StateString") && self.programToRetrieve < 0)
        {
            *size = self.toRetrieve.size();
            *type = self.map (LV2_ATOM__String);
            // The bytes exactly as restore was given them, with their count as the size.
            return self.toRetrieve.data();
        }

        return nullptr;
    }

    std::vector<std::string> uris;
    LV2_URID_Map uridMap { this, &mapUri };
    LV2_Options_Option options[2] {};
    LV2_Feature mapFeature { LV2_URID__map, &uridMap };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    const LV2_Feature* features[4] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::vector<char> stored, toRetrieve;
    int32_t programToRetrieve = -1;
    bool active = false;
};
