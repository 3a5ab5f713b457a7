#include "ReferenceProgramme.h"
#include "SameSamples.h"
#include "Vst2Plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
template <typename Sample>
void expectHostedOutputMatches (double sampleRate)
{
    constexpr bool doublePrecision = std::is_same_v<Sample, double>;
    const auto frames = ReferenceSignal::numFrames (sampleRate);
    auto reference = loadReferenceRender<Sample> (KORVANE_REFERENCE_DIR, sampleRate);
    ASSERT_FALSE (reference.input.empty()) << "no reference input at " << reference.inputPath;
    ASSERT_FALSE (reference.output.empty()) << "no reference output at " << reference.outputPath;
    auto& samples = reference.input;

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
            channels[ch] = samples[(size_t) ch].data() + start;

        // Replacing in place, as many hosts do.
        if constexpr (doublePrecision)
            effect->processDoubleReplacing (effect, channels, channels, length);
        else
            effect->processReplacing (effect, channels, channels, length);

        start += length;
    }

    EXPECT_TRUE (sameSamples (samples, reference.output));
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

INSTANTIATE_TEST_SUITE_P (Programmes, Vst2Processing, testing::ValuesIn (allProgrammes()), describe);
