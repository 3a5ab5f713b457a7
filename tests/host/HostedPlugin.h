#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loads the plug-in binaries of the build tree through JUCE's own plug-in hosting. */
namespace HostedPlugin
{
enum class Format
{
    vst3,
    lv2
};

inline const char* toString (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

inline std::unique_ptr<juce::AudioPluginFormat> createFormat (Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();

    auto lv2 = std::make_unique<juce::LV2PluginFormat>();
    // Only the bundle in the build tree is known to this host (HOME points at an empty folder in the tests).
    lv2->searchPathsForPlugins (juce::FileSearchPath (KORVANE_LV2_DIR), true, false);
    return lv2;
}

inline juce::String identifier (Format format)
{
    return format == Format::vst3 ? juce::String (KORVANE_VST3_PATH) : juce::String ("urn:mirelta:korvane");
}

/** Every description the format finds for the plug-in. */
inline juce::OwnedArray<juce::PluginDescription> describe (juce::AudioPluginFormat& pluginFormat, Format format)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    pluginFormat.findAllTypesForFile (descriptions, identifier (format));
    return descriptions;
}

inline std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& pluginFormat, Format format,
                                                        double sampleRate, int blockSize)
{
    const auto descriptions = describe (pluginFormat, format);

    if (descriptions.isEmpty())
        return {};

    juce::String error;
    return pluginFormat.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
}
} // namespace HostedPlugin
