#include "HostedPlugin.h"
#include "ReferenceProgramme.h"
#include "SameSamples.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
// The plug-in's sixteen parameters among those the host lists (it adds bypass and program parameters).
std::array<juce::AudioProcessorParameter*, 16> findParameters (juce::AudioPluginInstance& plugin)
{
    const char* names[] = { "Enable", "Input", "Shape", "Attack", "Release", "Output", "-30dB", "-27dB",
                            "-24dB",  "-21dB", "-18dB", "-15dB",  "-12dB",   "-9dB",   "-6dB",  "-3dB" };
    std::array<juce::AudioProcessorParameter*, 16> found {};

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
    auto& samples = reference.input;

    auto format = HostedPlugin::createFormat (HostedPlugin::Format::vst3);
    auto plugin = HostedPlugin::load (*format, HostedPlugin::Format::vst3, sampleRate, ReferenceSignal::maxBlockSize);
    ASSERT_NE (plugin, nullptr);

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
