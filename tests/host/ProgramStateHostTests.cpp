/*
 * Checks the five programs and the saved state of the VST3 and the LV2 through JUCE's hosting. The
 * first test lists the program names. The second picks INVERT in one instance, edits Input and
 * Enable, and saves the state. It then restores that state into a new instance and expects all
 * sixteen values and a byte-identical second save. runABlock lets the LV2 host pass parameter
 * values to and from the plug-in, so each change is followed by a block before it is read or
 * saved.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <map>

using HostedPlugin::Format;

namespace
{
// In the VST3's order; the LV2 test compares them sorted.
const juce::StringArray programNames { "Default", "Gate", "VocalLeveler", "INVERT", "Ducking" };

// Returns the first parameter with this name, or nullptr, which the tests assert against.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}

/** One block, so that the LV2 host exchanges parameter values with the plug-in. */
void runABlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}
} // namespace

class HostedPrograms : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override { pluginFormat = HostedPlugin::createFormat (GetParam()); }

    // Prepared only when loading succeeded, so a null instance reaches the test's ASSERT_NE.
    std::unique_ptr<juce::AudioPluginInstance> loadPrepared()
    {
        auto plugin = HostedPlugin::load (*pluginFormat, GetParam(), 48000.0, 256);

        if (plugin != nullptr)
            plugin->prepareToPlay (48000.0, 256);

        return plugin;
    }

    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
};

TEST_P (HostedPrograms, ListsTheFiveProgramsByName)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 5);

    juce::StringArray names;

    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add (plugin->getProgramName (i));

    if (GetParam() == Format::lv2)
    {
        // LV2 presets come in the order the host's store lists them.
        auto sortedNames = programNames;
        sortedNames.sort (false);
        names.sort (false);
        EXPECT_EQ (names, sortedNames) << names.joinIntoString (", ");
    }
    else
    {
        EXPECT_EQ (names, programNames) << names.joinIntoString (", ");
    }
}

TEST_P (HostedPrograms, AProgramAndEditsMoveToASecondInstanceThroughTheState)
{
    auto first = loadPrepared();
    ASSERT_NE (first, nullptr);

    int invert = -1;

    // Found by name, since the LV2 lists presets in its store's order; -1 stays when none matches.
    for (int i = 0; i < first->getNumPrograms(); ++i)
        if (first->getProgramName (i) == "INVERT")
            invert = i;

    ASSERT_GE (invert, 0);
    first->setCurrentProgram (invert);
    EXPECT_EQ (first->getCurrentProgram(), invert);
    // Runs after the program change so that the program's values are exchanged before Input and
    // Enable are edited.
    runABlock (*first);

    auto* input = findParameter (*first, "Input");
    auto* enable = findParameter (*first, "Enable");
    ASSERT_NE (input, nullptr);
    ASSERT_NE (enable, nullptr);
    input->setValueNotifyingHost (0.123f);
    enable->setValueNotifyingHost (0.0f);
    runABlock (*first);
    const auto state = stateOf (*first);

    auto second = loadPrepared();
    ASSERT_NE (second, nullptr);
    // The whole saved block, program and edits together, carries the settings over.
    second->setStateInformation (state.getData(), (int) state.getSize());
    runABlock (*second);

    // Program INVERT, with Input and Enable as edited in the first instance.
    const std::map<juce::String, float> expected {
        { "Enable", 0.0f },  { "Input", 0.123f }, { "Shape", 0.64f },  { "Attack", 0.0f },
        { "Release", 0.1f }, { "Output", 0.63f }, { "-30dB", 1.0f },   { "-27dB", 0.889f },
        { "-24dB", 0.778f }, { "-21dB", 0.666f }, { "-18dB", 0.555f }, { "-15dB", 0.444f },
        { "-12dB", 0.333f }, { "-9dB", 0.222f },  { "-6dB", 0.111f },  { "-3dB", 0.0f },
    };

    for (const auto& [name, value] : expected)
    {
        auto* parameter = findParameter (*second, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_NEAR (parameter->getValue(), value, 1.0e-6) << name;
    }

    // Saved again, the second instance gives back the very same state.
    EXPECT_EQ (stateOf (*second), state);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPrograms, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (HostedPlugin::toString (info.param)); });
