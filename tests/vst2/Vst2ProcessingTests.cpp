#include "ReferenceSignal.h"
#include "SameSamples.h"
#include "Vst2Plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    Vst2Plugin plugin (KORVANE_VST2_PATH);
    plugin.prepare (sampleRate, ReferenceSignal::maxBlockSize, doublePrecision);
    auto* effect = plugin.effect;
    int start = 0;

    for (int block = 0; start < frames; ++block)
    {
        for (const auto& change : ReferenceSignal::changesBeforeBlock (block))
            effect->setParameter (effect, change.index, change.value);

        const auto length = std::min (ReferenceSignal::blockLength (block), frames - start);
        Sample* channels[ReferenceSignal::numChannels];

        for (int ch = 0; ch < ReferenceSignal::numChannels; ++ch)
            channels[ch] = samples[(size_t)ch].data() + start;

        // Replacing in place, as many hosts do.
        if constexpr (doublePrecision)
            effect->processDoubleReplacing (effect, channels, channels, length);
        else
            effect->processReplacing (effect, channels, channels, length);

        start += length;
    }

    EXPECT_TRUE (sameSamples (samples, expected));
}
} // namespace

class Vst2Processing : public testing::TestWithParam<Programme>
{
};

TEST_P (Vst2Processing, ReplacingGivesTheInProcessSamples)
{
    if (GetParam().doublePrecision)
        expectHostedOutputMatches<double> (GetParam().sampleRate);
    else
        expectHostedOutputMatches<float> (GetParam().sampleRate);
}

INSTANTIATE_TEST_SUITE_P (Programmes, Vst2Processing,
                          testing::Values (Programme{44100.0, false}, Programme{44100.0, true},
                                           Programme{96000.0, false}, Programme{96000.0, true}),
                          describe);
