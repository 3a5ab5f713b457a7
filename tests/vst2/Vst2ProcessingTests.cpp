/*
 * Checks the built VST2 module through the Vst2Plugin host in two ways. For each programme (a
 * sample rate and a precision), it processes the stored reference input in place, block by block,
 * applying the scheduled parameter changes before each block. It then compares the result with the
 * stored reference output. A second test sends NaN and infinities through setParameter and checks
 * that the poked instance stays identical to an untouched twin, in its values, display text, chunk
 * and samples.
 */
#include "ReferenceProgramme.h"
#include "SameSamples.h"
#include "Vst2Plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Renders the reference input through a fresh instance, with Sample selecting processReplacing
// (float) or processDoubleReplacing (double), and overwrites reference.input with the plug-in's
// output.
template <typename Sample>
void expectHostedOutputMatches (double sampleRate)
{
    constexpr bool doublePrecision = std::is_same_v<Sample, double>;
    const auto frames = ReferenceSignal::numFrames (sampleRate);
    auto reference = loadReferenceRender<Sample> (KORVANE_REFERENCE_DIR, sampleRate);
    // ASSERT_* returns from this void function on failure, so a missing reference file ends the
    // test before any plug-in is loaded.
    ASSERT_FALSE (reference.input.empty()) << "no reference input at " << reference.inputPath;
    ASSERT_FALSE (reference.output.empty()) << "no reference output at " << reference.outputPath;
    auto& samples = reference.input;

    Vst2Plugin plugin (KORVANE_VST2_PATH);
    // Prepared with ReferenceSignal::maxBlockSize, so no block length from the schedule may exceed
    // it.
    plugin.prepare (sampleRate, ReferenceSignal::maxBlockSize, doublePrecision);
    auto* effect = plugin.effect;
    int start = 0;

    // block only indexes the schedule; the loop ends when start reaches frames, whatever the
    // number of blocks.
    for (int block = 0; start < frames; ++block)
    {
        // The changes listed for a block go in before that block is processed, so the block
        // renders with them in force.
        for (const auto& change : ReferenceSignal::changesBeforeBlock (block))
            effect->setParameter (effect, change.index, change.value);

        // The last block is clipped to what remains: with a scheduled length of 512 and 300 frames
        // left, 300 frames are processed.
        const auto length = std::min (ReferenceSignal::blockLength (block), frames - start);
        // Each channel pointer starts at the same frame offset into the input, so the input and
        // output arrays are one and the same.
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

    // After the loop, samples hold the plug-in's output in full, since every frame was replaced in
    // place.
    EXPECT_TRUE (sameSamples (samples, reference.output));
}
} // namespace

class Vst2Processing : public testing::TestWithParam<Programme>
{
};

TEST_P (Vst2Processing, ReplacingGivesTheInProcessSamples)
{
    // The programme's precision picks the template, and with it which process entry point is used.
    if (GetParam().doublePrecision)
        expectHostedOutputMatches<double> (GetParam().sampleRate);
    else
        expectHostedOutputMatches<float> (GetParam().sampleRate);
}

// describe names each instance after its programme.
INSTANTIATE_TEST_SUITE_P (Programmes, Vst2Processing, testing::ValuesIn (allProgrammes()), describe);

TEST (Vst2Automation, ValuesThatAreNotFiniteChangeNothing)
{
    // A host's NaN or infinity through setParameter leaves the last finite value in force: the poked plug-in
    // gives the very samples of one that never got it, before and after a good value comes back.
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    const int parameterIndices[] = { 0, 1, 2, 9 }; // Enable, Input, Shape, pin 4

    for (auto index : parameterIndices)
        for (auto bad : badValues)
        {
            SCOPED_TRACE (testing::Message() << "parameter " << index << ", " << bad);
            // Two fresh instances for each index and value, so no earlier poke carries over into
            // the next case.
            Vst2Plugin poked (KORVANE_VST2_PATH), untouched (KORVANE_VST2_PATH);
            poked.prepare (48000.0, 256, false);
            untouched.prepare (48000.0, 256, false);
            const auto valuesBefore = poked.getParameters();
            const auto textBefore = poked.getString (effGetParamDisplay, index);

            poked.effect->setParameter (poked.effect, index, bad);
            EXPECT_EQ (poked.getParameters(), valuesBefore);
            EXPECT_EQ (poked.getString (effGetParamDisplay, index), textBefore);
            // The saved state must not differ from that of an instance that never received the bad
            // value.
            EXPECT_EQ (poked.getChunk(), untouched.getChunk());

            for (int block = 0; block < 40; ++block)
            {
                // Halfway through, both instances get the same finite value, to show that the
                // poked one takes good values again.
                if (block == 20)
                    for (auto* plugin : { &poked, &untouched })
                        plugin->effect->setParameter (plugin->effect, index, 0.3f);

                std::vector<std::vector<float>> samples (2, std::vector<float> (256));

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        samples[(size_t) ch][(size_t) i] =
                            0.3f * std::sin (0.01f * (float) ((ch + 1) * (block * 256 + i)));

                // The twin processes an identical copy of the input, so any difference can only
                // come from the poke.
                auto reference = samples;
                poked.process (samples);
                untouched.process (reference);
                ASSERT_TRUE (sameSamples (samples, reference)) << "block " << block;
                ASSERT_TRUE (std::isfinite (samples[0][255])) << "block " << block;
            }
        }
}
