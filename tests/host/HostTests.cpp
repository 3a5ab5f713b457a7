/*
 * Runs the same four tests on the VST3 and on the LV2 build through JUCE's plug-in hosting, with
 * the format as the suite's parameter. The fixture makes a new format object before every test. It
 * loads instances through HostedPlugin::load, which gives null when the format finds no
 * description, so each test asserts the instance before using it. The tests cover the single
 * description found, the sixteen parameter names apart from what the host adds, the bus layouts
 * accepted and refused, and one processed block that must come out finite and changed.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

using HostedPlugin::Format;

class PluginHost : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override { pluginFormat = HostedPlugin::createFormat (GetParam()); }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 256)
    {
        return HostedPlugin::load (*pluginFormat, GetParam(), sampleRate, blockSize);
    }

    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
};

TEST_P (PluginHost, FindsKorvaneByMirelta)
{
    const auto descriptions = HostedPlugin::describe (*pluginFormat, GetParam());
    // Exactly one description: the file or URI must hold a single plug-in type, and the checks
    // below read the first.
    ASSERT_EQ (descriptions.size(), 1);
    const auto& description = *descriptions[0];
    EXPECT_EQ (description.name, "Korvane");
    EXPECT_EQ (description.manufacturerName, "MIRELTA");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.version, "1.0.3");
        EXPECT_TRUE (description.category.contains ("Dynamics")) << description.category;
    }
}

TEST_P (PluginHost, HasTheSixteenParameters)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const juce::StringArray names { "Enable", "Input", "Shape", "Attack", "Release", "Output", "-30dB", "-27dB",
                                    "-24dB",  "-21dB", "-18dB", "-15dB",  "-12dB",   "-9dB",   "-6dB",  "-3dB" };
    juce::StringArray ours, extras;

    for (auto* parameter : plugin->getParameters())
    {
        // Hosts add their own bypass, and JUCE's VST3 client a program-list parameter.
        if (parameter == plugin->getBypassParameter() || parameter->isMetaParameter()
            || parameter->getName (64) == "Program")
            extras.add (parameter->getName (64));
        else
            ours.add (parameter->getName (64));
    }

    // At most two extras, such as the host's bypass and the client's program parameter. They never
    // enter ours, so the name list below is compared without them.
    EXPECT_LE (extras.size(), 2) << extras.joinIntoString (", ").toStdString();

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (ours, names) << ours.joinIntoString (", ").toStdString();
    }
    else
    {
        // LV2 parameters are properties without an index; JUCE's host lists them by URI.
        auto sortedOurs = ours, sortedNames = names;
        // Both sides are sorted case-sensitively, so only the set of names is compared, not the
        // order the host lists them in.
        sortedOurs.sort (false);
        sortedNames.sort (false);
        EXPECT_EQ (sortedOurs, sortedNames) << ours.joinIntoString (", ").toStdString();
    }
}

TEST_P (PluginHost, AcceptsItsLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // LV2 ports are fixed at two in and two out; the other formats also offer mono to mono.
    auto sets = juce::Array<juce::AudioChannelSet> { juce::AudioChannelSet::stereo() };

    if (GetParam() == Format::vst3)
        sets.add (juce::AudioChannelSet::mono());

    for (const auto& set : sets)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout)) << set.getDescription();
    }

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // Mono in with stereo out must be refused by both formats.
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (monoToStereo));
}

TEST_P (PluginHost, ProcessesABlock)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        buffer.setSample (1, i, 0.25f * std::sin (0.031f * (float) i));
    }

    // Copied before processing, since processBlock overwrites buffer in place.
    const juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    plugin->releaseResources();

    bool changed = false;

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
            // One differing sample anywhere is enough; output equal to the input would mean the
            // block passed through untouched.
            changed |= buffer.getSample (ch, i) != input.getSample (ch, i);
        }
    }

    EXPECT_TRUE (changed);
}

// Names the instances VST3 and LV2 through toString.
INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (HostedPlugin::toString (info.param)); });
