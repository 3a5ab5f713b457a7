#include "HostedPlugin.h"
#include "ReferenceSignal.h"
#include "SameSamples.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
struct Programme
{
    double sampleRate;
    bool doublePrecision;
};

std::string describe (const testing::TestParamInfo<Programme>& info)
{
    return std::to_string ((int)info.param.sampleRate) + (info.param.doublePrecision ? "Hz_double" : "Hz_float");
}

// The plug-in's sixteen parameters among those the host lists (it adds bypass and program parameters).
std::array<juce::AudioProcessorParameter*, 16> findParameters (juce::AudioPluginInstance& plugin)
{
    const char* names[] = {"Enable", "Input", "Shape", "Attack", "Release", "Output", "-30dB", "-27dB",
                           "-24dB",  "-21dB", "-18dB", "-15dB",  "-12dB",   "-9dB",   "-6dB",  "-3dB"};
    std::array<juce::AudioProcessorParameter*, 16> found{};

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
    const auto path = [&] (const char* what) {
        return std::string (KORVANE_REFERENCE_DIR) + "/" +
               ReferenceSignal::fileName (what, sampleRate, doublePrecision);
    };

    auto samples = ReferenceSignal::readFile<Sample> (path ("input"), frames);
    const auto expected = ReferenceSignal::readFile<Sample> (path ("output"), frames);
    ASSERT_FALSE (samples.empty()) << "no reference input at " << path ("input");
    ASSERT_FALSE (expected.empty()) << "no reference output at " << path ("output");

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
            parameters[(size_t)change.index]->setValue (change.value);

        const auto length = juce::jmin (ReferenceSignal::blockLength (block), frames - start);
        Sample* channels[ReferenceSignal::numChannels];

        for (int ch = 0; ch < ReferenceSignal::numChannels; ++ch)
            channels[ch] = samples[(size_t)ch].data() + start;

        juce::AudioBuffer<Sample> buffer (channels, ReferenceSignal::numChannels, length);
        plugin->processBlock (buffer, midi);
        start += length;
    }

    plugin->releaseResources();

    EXPECT_TRUE (sameSamples (samples, expected));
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

INSTANTIATE_TEST_SUITE_P (Programmes, HostedProcessing,
                          testing::Values (Programme{44100.0, false}, Programme{44100.0, true},
                                           Programme{96000.0, false}, Programme{96000.0, true}),
                          describe);
