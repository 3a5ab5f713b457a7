/*
 * Compares the VST3 as JUCE hosts it with reference renders made in process, and checks that
 * non-finite parameter values from the host change nothing. The render test loads one instance per
 * programme, at its sample rate and precision, and finds the sixteen parameters by name. It then
 * feeds the reference input in ReferenceSignal's block lengths, applies its changes before each
 * block, and compares the result with the reference output. The automation test runs a poked and
 * an untouched instance side by side and requires identical samples and state.
 */
#include "HostedPlugin.h"
#include "ReferenceProgramme.h"
#include "SameSamples.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The plug-in's sixteen parameters among those the host lists (it adds bypass and program parameters).
std::array<juce::AudioProcessorParameter*, 16> findParameters (juce::AudioPluginInstance& plugin)
{
    const char* names[] = { "Enable", "Input", "Shape", "Attack", "Release", "Output", "-30dB", "-27dB",
                            "-24dB",  "-21dB", "-18dB", "-15dB",  "-12dB",   "-9dB",   "-6dB",  "-3dB" };
    std::array<juce::AudioProcessorParameter*, 16> found {};

    // Each name is looked up among all the host's parameters. A name with no match leaves its
    // entry null from the value-initialised array, which callers assert against.
    for (size_t i = 0; i < found.size(); ++i)
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (64) == names[i])
                found[i] = parameter;

    return found;
}

template <typename Sample>
void expectHostedOutputMatches (double sampleRate)
{
    constexpr bool doublePrecision = std::is_same_v<Sample, double>;
    const auto frames = ReferenceSignal::numFrames (sampleRate);
    auto reference = loadReferenceRender<Sample> (KORVANE_REFERENCE_DIR, sampleRate);
    ASSERT_FALSE (reference.input.empty()) << "no reference input at " << reference.inputPath;
    ASSERT_FALSE (reference.output.empty()) << "no reference output at " << reference.outputPath;
    // The input is processed in place: the buffers below refer to these vectors, so after the loop
    // they hold the hosted output compared at the end.
    auto& samples = reference.input;

    auto format = HostedPlugin::createFormat (HostedPlugin::Format::vst3);
    auto plugin = HostedPlugin::load (*format, HostedPlugin::Format::vst3, sampleRate, ReferenceSignal::maxBlockSize);
    ASSERT_NE (plugin, nullptr);

    // Double precision is switched on only after the plug-in reports support for it, and before
    // prepareToPlay.
    if (doublePrecision)
    {
        ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());
        plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    }

    plugin->prepareToPlay (sampleRate, ReferenceSignal::maxBlockSize);
    const auto parameters = findParameters (*plugin);

    for (auto* parameter : parameters)
        ASSERT_NE (parameter, nullptr);

    juce::MidiBuffer midi;
    int start = 0;

    // block indexes ReferenceSignal's changes and lengths, and start counts the frames done. The
    // last block is cut to what remains, e.g. a length of 512 with 300 frames left processes 300.
    for (int block = 0; start < frames; ++block)
    {
        for (const auto& change : ReferenceSignal::changesBeforeBlock (block))
            parameters[(size_t) change.index]->setValue (change.value);

        const auto length = juce::jmin (ReferenceSignal::blockLength (block), frames - start);
        Sample* channels[ReferenceSignal::numChannels];

        for (int ch = 0; ch < ReferenceSignal::numChannels; ++ch)
            channels[ch] = samples[(size_t) ch].data() + start;

        juce::AudioBuffer<Sample> buffer (channels, ReferenceSignal::numChannels, length);
        plugin->processBlock (buffer, midi);
        start += length;
    }

    plugin->releaseResources();

    EXPECT_TRUE (sameSamples (samples, reference.output));
}
} // namespace

class HostedProcessing : public testing::TestWithParam<Programme>
{
};

TEST_P (HostedProcessing, Vst3GivesTheInProcessSamples)
{
    if (GetParam().doublePrecision)
        expectHostedOutputMatches<double> (GetParam().sampleRate);
    else
        expectHostedOutputMatches<float> (GetParam().sampleRate);
}

INSTANTIATE_TEST_SUITE_P (Programmes, HostedProcessing, testing::ValuesIn (allProgrammes()), describe);

// A host's NaN or infinity reaches the VST3 as a parameter change. The last finite value stays in force: the
// poked plug-in gives the very samples and state of one that never got it, before and after a good value
// comes back. (JUCE's LV2 hosting clamps values before they reach a port, so it cannot send them.)
TEST (HostedAutomation, Vst3ValuesThatAreNotFiniteChangeNothing)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    const size_t parameterIndices[] = { 0, 1, 2, 9 }; // Enable, Input, Shape, pin 4
    const auto vst3 = HostedPlugin::Format::vst3;
    auto format = HostedPlugin::createFormat (vst3);

    for (auto index : parameterIndices)
        for (auto bad : badValues)
        {
            SCOPED_TRACE (testing::Message() << "parameter " << index << ", " << bad);
            // Two instances with the same settings; untouched is the control that never gets the
            // bad value.
            auto poked = HostedPlugin::load (*format, vst3, 48000.0, 256);
            auto untouched = HostedPlugin::load (*format, vst3, 48000.0, 256);
            ASSERT_NE (poked, nullptr);
            ASSERT_NE (untouched, nullptr);
            poked->prepareToPlay (48000.0, 256);
            untouched->prepareToPlay (48000.0, 256);
            auto* pokedParameter = findParameters (*poked)[index];
            auto* untouchedParameter = findParameters (*untouched)[index];
            ASSERT_NE (pokedParameter, nullptr);
            ASSERT_NE (untouchedParameter, nullptr);
            pokedParameter->setValue (bad);
            juce::MidiBuffer midi;

            for (int block = 0; block < 40; ++block)
            {
                // At block 20 both get 0.3, so the test also shows that a finite value still takes
                // effect after the bad one.
                if (block == 20)
                {
                    pokedParameter->setValue (0.3f);
                    untouchedParameter->setValue (0.3f);
                }

                juce::AudioBuffer<float> samples (2, 256);

                // The same signal is rebuilt for both instances in every block. block * 256 + i
                // keeps the phase running across blocks, and channel 1 runs at twice channel 0's
                // rate.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        samples.setSample (ch, i, 0.3f * std::sin (0.01f * (float) ((ch + 1) * (block * 256 + i))));

                juce::AudioBuffer<float> reference (samples);
                poked->processBlock (samples, midi);
                untouched->processBlock (reference, midi);

                // Exact equality, not a tolerance: the bad value must leave no trace in the
                // samples.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        ASSERT_EQ (samples.getSample (ch, i), reference.getSample (ch, i))
                            << "block " << block << ", channel " << ch << ", sample " << i;

                ASSERT_TRUE (std::isfinite (samples.getSample (0, 255))) << "block " << block;

                // Block 19 is the last before the good value, so the states are compared while
                // only the poked instance has had the bad one.
                if (block == 19)
                {
                    juce::MemoryBlock pokedState, untouchedState;
                    poked->getStateInformation (pokedState);
                    untouched->getStateInformation (untouchedState);
                    EXPECT_EQ (pokedState, untouchedState);
                }
            }

            poked->releaseResources();
            untouched->releaseResources();
        }
}
