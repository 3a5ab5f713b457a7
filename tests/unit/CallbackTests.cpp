/*
 * Tests the processor's audio callback by feeding it deterministic signals and parameter moves and
 * comparing the output bit for bit. The reference is either a second processor fed alike or a bare
 * CurveCompressor run by hand. Engine state is compared through its getters, and the pin LED
 * atomics are read as the meter. The tests cover the bypass and its freezing of the engine, the
 * refusal of non-finite values, recovery from a poisoned engine, block shapes the layout did not
 * promise, precision, block splitting, and the absence of allocation in the callback.
 */
#include "AllocationCounter.h"
#include "CurveCompressor.h"
#include "KorvaneAudioProcessor.h"
#include "Levels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>

namespace
{
using Lights = std::array<int, KorvaneAudioProcessor::numPins>;

// Sets a mono or stereo layout on both buses and expects it to be accepted, then prepares at the
// given rate and block size. The default of 48 kHz matches the rate handed to the reference engine
// in the mono and stereo test.
std::unique_ptr<KorvaneAudioProcessor> makeProcessor (int channels, int blockSize, double sampleRate = 48000.0)
{
    auto processor = std::make_unique<KorvaneAudioProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

Lights lightsOf (const KorvaneAudioProcessor& processor)
{
    Lights lights {};

    // Reads each LED's atomic once, so the result is a snapshot that can be compared with ==.
    for (size_t k = 0; k < lights.size(); ++k)
        lights[k] = processor.pinLeds[k].load();

    return lights;
}

// A meter lit from the bottom: lightsUpTo (3) is 1, 1, 1 followed by zeros.
Lights lightsUpTo (int count)
{
    Lights lights {};

    for (int k = 0; k < count; ++k)
        lights[(size_t) k] = 1;

    return lights;
}

// Comparing bit patterns treats a NaN as equal to itself and +0 as different from -0.
std::uint64_t bitsOf (double v)
{
    std::uint64_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

std::uint32_t bitsOf (float v)
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

// Bit-for-bit equality of two buffers of the same type.
template <typename A, typename B>
::testing::AssertionResult sameSamples (const juce::AudioBuffer<A>& a, const juce::AudioBuffer<B>& b)
{
    // b is cast to A before its bits are taken, so both sides are compared at the same width.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return ::testing::AssertionFailure() << "sizes differ";

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (bitsOf (a.getSample (ch, i)) != bitsOf ((A) b.getSample (ch, i)))
                return ::testing::AssertionFailure() << "channel " << ch << ", sample " << i << ": "
                                                     << a.getSample (ch, i) << " vs " << b.getSample (ch, i);

    return ::testing::AssertionSuccess();
}

// Stepped sines, noise and a short silence, different on each channel.
template <typename FloatType>
juce::AudioBuffer<FloatType> makeSignal (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<FloatType> buffer (channels, samples);
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            // The level steps every 300 samples through -50, -42 and so on up to -2 dB, then
            // starts over. For example, at i = 900, (900 / 300) % 7 = 3 gives -26 dB. Samples 951
            // to 999 of each thousand are silent, and the sine's frequency grows with the channel
            // number.
            const double step = std::pow (10.0, (-50.0 + 8.0 * ((i / 300) % 7)) / 20.0);
            const double v =
                (i % 1000) > 950 ? 0.0 : step * (0.8 * std::sin (0.03 * (ch + 1) * i) + 0.2 * noise (random));
            buffer.setSample (ch, i, (FloatType) v);
        }

    return buffer;
}

template <typename FloatType>
juce::AudioBuffer<FloatType> slice (const juce::AudioBuffer<FloatType>& source, int start, int length)
{
    // Copies length samples from start on every channel; callers keep start + length within the
    // source.
    juce::AudioBuffer<FloatType> piece (source.getNumChannels(), length);

    for (int ch = 0; ch < source.getNumChannels(); ++ch)
        piece.copyFrom (ch, 0, source, ch, start, length);

    return piece;
}

void setValue (juce::AudioParameterFloat* parameter, float value)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Moves the knobs and pins between blocks, the same way for every processor given the same step.
void moveParameters (KorvaneAudioProcessor& processor, int step)
{
    // Each parameter reads the table at its own offset, so within one step they all take different
    // values. In step 0, input is 0.5, shape 0.73, attack 0.2, release 0, output 0.91, and pin 0
    // gets 0.35. One pin changes per step: pin step % 10.
    const float values[] = { 0.5f, 0.73f, 0.2f, 0.0f, 0.91f, 0.35f };
    setValue (processor.inputParameter, values[step % 6]);
    setValue (processor.attackParameter, values[(step + 2) % 6]);
    setValue (processor.releaseParameter, values[(step + 3) % 6]);
    setValue (processor.shapeParameter, values[(step + 1) % 6]);
    setValue (processor.outputParameter, values[(step + 4) % 6]);
    setValue (processor.pinParameters[(size_t) (step % 10)], values[(step + 5) % 6]);
}

juce::MemoryBlock getStateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

bool sameEngineState (const CurveCompressor& a, const CurveCompressor& b)
{
    // Gathers the detector level and the curve gain, plus the peak reduction, smoothed reduction
    // and previous curve output of each channel.
    const auto fieldsOf = [] (const CurveCompressor& e)
    {
        const auto& stage = e.getGainStage();
        return std::array<double, 8> { e.getDetectorLevelDb(),         e.getCurveGainDb(),
                                       stage.getPeakReduction (0),     stage.getPeakReduction (1),
                                       stage.getSmoothedReduction (0), stage.getSmoothedReduction (1),
                                       stage.getPreviousCurveOut (0),  stage.getPreviousCurveOut (1) };
    };
    const auto fieldsA = fieldsOf (a);
    const auto fieldsB = fieldsOf (b);
    // The fields are compared as bits, so a NaN carried in both states still counts as the same.
    return std::memcmp (fieldsA.data(), fieldsB.data(), sizeof (double) * fieldsA.size()) == 0;
}
} // namespace

TEST (Callback, EnableOffPassesAudioUntouchedAndFreezesTheEngine)
{
    auto processor = makeProcessor (2, 512);
    auto neverDisabled = makeProcessor (2, 512);
    juce::MidiBuffer midi;
    const auto first = makeSignal<double> (2, 512, 1u);
    const auto third = makeSignal<double> (2, 512, 3u);

    // Both processors run the same first block, so neverDisabled ends up where processor would be
    // had it never been switched off.
    for (auto* p : { processor.get(), neverDisabled.get() })
    {
        auto block = first;
        p->processBlock (block, midi);
    }

    ASSERT_NE (lightsOf (*processor), lightsUpTo (0));
    // A copy of the engine as it stood before the disabled blocks.
    const auto engineBefore = *processor->compressor;

    *processor->enableParameter = false;
    const auto input = makeSignal<double> (2, 512, 2u);
    auto block = input;
    processor->processBlock (block, midi);

    // With Enable off, the output is the input bit for bit, the lights go dark and the engine does
    // not move.
    EXPECT_TRUE (sameSamples (block, input));
    EXPECT_EQ (lightsOf (*processor), lightsUpTo (0));
    EXPECT_TRUE (sameEngineState (*processor->compressor, engineBefore));

    // A float block of 700 samples, longer than the prepared 512, must also pass through
    // untouched.
    auto floatInput = makeSignal<float> (2, 700, 4u);
    auto floatBlock = floatInput;
    processor->processBlock (floatBlock, midi);
    EXPECT_TRUE (sameSamples (floatBlock, floatInput));
    EXPECT_TRUE (sameEngineState (*processor->compressor, engineBefore));

    // Back on, processing resumes exactly where it stopped.
    *processor->enableParameter = true;
    auto resumed = third;
    auto reference = third;
    processor->processBlock (resumed, midi);
    neverDisabled->processBlock (reference, midi);
    // neverDisabled saw only the first and third blocks, so matching it shows the two disabled
    // blocks left no trace.
    EXPECT_TRUE (sameSamples (resumed, reference));
    EXPECT_EQ (lightsOf (*processor), lightsOf (*neverDisabled));
}

TEST (Callback, ValuesThatAreNotFiniteChangeNoParameter)
{
    // VST2 and VST3 hosts end in a parameter's setValue, LV2 in setValueNotifyingHost. A NaN once reached the
    // engine and stayed in its curve gain for good. Now the last finite value stays in force: the poked
    // processor must give the very samples of one that never saw the bad value, texts and state included.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const float badValues[] = { nan, inf, -inf };
    const int parameterIndices[] = { 0, 1, 2, 9 }; // Enable, Input, Shape, pin 4
    juce::MidiBuffer midi;

    // Four parameters, three bad values and both ways of setting make 24 cases, each on fresh
    // processors.
    for (auto index : parameterIndices)
        for (auto bad : badValues)
            for (bool notifying : { false, true })
            {
                SCOPED_TRACE (::testing::Message() << "parameter " << index << ", " << bad
                                                   << (notifying ? ", notifying" : ", plain setValue"));
                auto poked = makeProcessor (2, 256);
                auto untouched = makeProcessor (2, 256);
                auto* parameter = poked->getParameters()[index];
                const auto textBefore = parameter->getCurrentValueAsText();
                const auto valueBefore = parameter->getValue();

                if (notifying)
                    parameter->setValueNotifyingHost (bad);
                else
                    parameter->setValue (bad);

                // The refused value leaves the normalised value, its text and the saved state as
                // they were.
                EXPECT_EQ (parameter->getValue(), valueBefore);
                EXPECT_EQ (parameter->getCurrentValueAsText(), textBefore);
                EXPECT_EQ (getStateOf (*poked), getStateOf (*untouched));

                // Both processors get the same block each time, seeded by the block number, and
                // must give the same samples. The last sample of each block must also be finite.
                for (unsigned block = 0; block < 40; ++block)
                {
                    // A good value again, halfway.
                    if (block == 20)
                        for (auto* p : { poked.get(), untouched.get() })
                            p->getParameters()[index]->setValueNotifyingHost (0.3f);

                    auto pokedBlock = makeSignal<double> (2, 256, block);
                    auto reference = pokedBlock;
                    poked->processBlock (pokedBlock, midi);
                    untouched->processBlock (reference, midi);
                    ASSERT_TRUE (sameSamples (pokedBlock, reference)) << "block " << block;
                    ASSERT_TRUE (std::isfinite (pokedBlock.getSample (0, 255))) << "block " << block;
                }
            }
}

TEST (Callback, PrepareToPlayAndResetBringBackAPoisonedEngine)
{
    // Settings the parameters no longer let through put NaN into the curve gain, where it would stay.
    CurveCompressor::Controls poison { 0.5, std::nan (""), 0.0, 0.1, 0.63, {} };
    // Lambdas that capture nothing convert to plain function pointers, so each case is a name and
    // a call.
    const std::pair<const char*, void (*) (KorvaneAudioProcessor&)> calls[] = {
        { "prepareToPlay", [] (KorvaneAudioProcessor& p) { p.prepareToPlay (48000.0, 256); } },
        { "reset", [] (KorvaneAudioProcessor& p) { p.reset(); } },
    };
    juce::MidiBuffer midi;

    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE (name);
        auto processor = makeProcessor (2, 256);
        auto block = makeSignal<double> (2, 256, 1u);
        processor->processBlock (block, midi);

        // A healthy engine carries its state over untouched.
        const auto healthy = *processor->compressor;
        // Called on a healthy engine, neither prepareToPlay nor reset may change its state.
        call (*processor);
        EXPECT_TRUE (sameEngineState (*processor->compressor, healthy));

        block = makeSignal<double> (2, 256, 2u);
        // Drives the engine directly with a NaN in the second field, the shape, which goes round
        // the parameters that would refuse it.
        processor->compressor->process (block.getWritePointer (0), block.getWritePointer (1), 256, 48000.0, poison,
                                        false);
        block = makeSignal<double> (2, 256, 3u);
        processor->processBlock (block, midi);
        // The next ordinary block still ends in NaN, which shows the poison stays in the engine.
        ASSERT_TRUE (std::isnan (block.getSample (0, 255)));

        // The same call now clears it: the curve gain returns to 0 dB, and every sample of the
        // next four blocks is finite.
        call (*processor);
        EXPECT_EQ (processor->compressor->getCurveGainDb(), 0.0);

        for (unsigned n = 4; n < 8; ++n)
        {
            block = makeSignal<double> (2, 256, n);
            processor->processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << "block " << n << ", sample " << i;
        }
    }
}

TEST (Callback, LightsShowTheDetectorLevel)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const double at60 = magnitudeAtLeast (-60.0);
    const double at6 = magnitudeAtLeast (-6.0);
    // magnitudeAtLeast (-60) must read as exactly -60 dB, or the boundary cases below would test
    // the wrong side.
    ASSERT_EQ (CurveCompressor().levelOf (at60), -60.0);

    struct Case
    {
        const char* what;
        double sample;
        int lit;
    };

    // nextafter towards zero gives the largest magnitude just under a boundary, so each pair of
    // cases checks that a light turns on exactly at its level. NaN and samples above full scale
    // light all ten.
    const Case cases[] = {
        { "exactly -60 dB", at60, 1 },
        { "-6 dB", at6, 10 },
        { "just below -6 dB", std::nextafter (at6, 0.0), 9 },
        { "-27 dB", std::pow (10.0, -26.9 / 20.0), 3 },
        { "just below -60 dB", std::nextafter (at60, 0.0), 0 },
        { "zero", 0.0, 0 },
        { "not a number", nan, 10 },
        { "above full scale", 4.0, 10 },
    };

    // Input gain 0 dB; a silent sample first drops the detector, so the second sets it to its own level.
    auto processor = makeProcessor (2, 64);
    juce::MidiBuffer midi;

    for (const auto& c : cases)
    {
        // Two frames: a silent one, then the case's sample. The right channel gets the negated
        // sample, so both channels carry the same magnitude with opposite signs. The cases run in
        // order on one processor.
        juce::AudioBuffer<double> block (2, 2);
        block.clear();
        block.setSample (0, 1, c.sample);
        block.setSample (1, 1, -c.sample);
        processor->processBlock (block, midi);
        EXPECT_EQ (lightsOf (*processor), lightsUpTo (c.lit)) << c.what;
    }
}

TEST (Callback, EmptyBlocksLeaveTheLightsUnlessDisabled)
{
    auto processor = makeProcessor (2, 64);
    juce::MidiBuffer midi;
    auto block = makeSignal<double> (2, 64, 5u);
    processor->processBlock (block, midi);
    const auto lit = lightsOf (*processor);
    ASSERT_NE (lit, lightsUpTo (0));
    const auto engineBefore = *processor->compressor;

    // Zero-length blocks in both precisions leave the lights and the engine as the last real block
    // left them.
    juce::AudioBuffer<double> noSamples (2, 0);
    juce::AudioBuffer<float> noFloatSamples (2, 0);
    processor->processBlock (noSamples, midi);
    processor->processBlock (noFloatSamples, midi);
    EXPECT_EQ (lightsOf (*processor), lit);
    EXPECT_TRUE (sameEngineState (*processor->compressor, engineBefore));

    *processor->enableParameter = false;
    processor->processBlock (noFloatSamples, midi);
    EXPECT_EQ (lightsOf (*processor), lightsUpTo (0));
}

TEST (Callback, MissingChannelsEndTheBlockWithoutChange)
{
    struct Case
    {
        const char* what;
        int layoutChannels;
        int bufferChannels;
        bool enabled;
    };

    // Each case gives a buffer with fewer channels than the layout. The last case shows that the
    // disabled path still clears the lights.
    const Case cases[] = {
        { "stereo layout, no channels", 2, 0, true },
        { "stereo layout, one channel", 2, 1, true },
        { "mono layout, no channels", 1, 0, true },
        { "stereo layout, no channels, disabled", 2, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor (c.layoutChannels, 64);
        juce::MidiBuffer midi;
        // A warm-up block with the full channel count lights the meter and sets the engine state
        // to compare against.
        auto warmUp = makeSignal<double> (c.layoutChannels, 64, 6u);
        processor->processBlock (warmUp, midi);
        const auto lit = lightsOf (*processor);
        const auto engineBefore = *processor->compressor;
        *processor->enableParameter = c.enabled;

        const auto input = makeSignal<double> (c.bufferChannels, 64, 7u);
        auto block = input;
        processor->processBlock (block, midi);
        // Made from the same seed as the double block.
        auto floatBlock = makeSignal<float> (c.bufferChannels, 64, 7u);
        const auto floatInput = floatBlock;
        processor->processBlock (floatBlock, midi);

        // Both blocks come back bit for bit as they went in, and the engine does not move. The
        // lights keep their state when enabled and go dark when disabled.
        EXPECT_TRUE (sameSamples (block, input));
        EXPECT_TRUE (sameSamples (floatBlock, floatInput));
        EXPECT_TRUE (sameEngineState (*processor->compressor, engineBefore));
        EXPECT_EQ (lightsOf (*processor), c.enabled ? lit : lightsUpTo (0));
    }
}

TEST (Callback, MonoAndStereoRunTheEngineOnEverySample)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto processor = makeProcessor (channels, 256);
        // A bare engine fed the same controls is the reference the processor must match exactly.
        CurveCompressor engine;
        juce::MidiBuffer midi;
        const bool mono = channels == 1;

        for (int step = 0; step < 8; ++step)
        {
            moveParameters (*processor, step);
            const auto input = makeSignal<double> (channels, 256, 10u + (unsigned) step);
            auto block = input;
            processor->processBlock (block, midi);

            const auto& p = *processor;
            const auto value = [] (juce::AudioParameterFloat* parameter) { return (double) parameter->get(); };

            // The processor reads the parameters once for each run of the engine's length.
            CurveCompressor::Controls controls { value (p.inputParameter),  value (p.shapeParameter),
                                                 value (p.attackParameter), value (p.releaseParameter),
                                                 value (p.outputParameter), {} };

            for (size_t k = 0; k < 10; ++k)
                controls.pins[k] = value (p.pinParameters[k]);

            auto expected = input;

            // Each run has maxRunLength samples and uses the same controls. In mono, the left
            // pointer is passed for both sides along with the mono flag.
            for (int start = 0; start < 256; start += CurveCompressor::maxRunLength)
            {
                auto* left = expected.getWritePointer (0) + start;
                auto* right = mono ? left : expected.getWritePointer (1) + start;
                engine.process (left, right, CurveCompressor::maxRunLength, 48000.0, controls, mono);
            }

            EXPECT_TRUE (sameSamples (block, expected)) << "block " << step;
            // After the block, the number of lights lit must equal the engine's current segment.
            EXPECT_EQ (lightsOf (*processor), lightsUpTo (engine.currentSegment()));
        }
    }
}

TEST (Callback, SinglePrecisionIsTheDoubleResultRounded)
{
    // Blocks of several sizes, one of them longer than the prepared size and one empty.
    const int sizes[] = { 256, 100, 1000, 0, 256, 37 };

    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto single = makeProcessor (channels, 256);
        auto twice = makeProcessor (channels, 256);
        juce::MidiBuffer midi;

        // Both processors get the same parameter moves, so precision is the only difference
        // between them.
        for (int step = 0; step < (int) std::size (sizes); ++step)
        {
            moveParameters (*single, step);
            moveParameters (*twice, step);
            auto floatBlock = makeSignal<float> (channels, sizes[step], 20u + (unsigned) step);
            juce::AudioBuffer<double> doubleBlock;
            // The double block starts as an exact widening of the float input.
            doubleBlock.makeCopyOf (floatBlock);

            single->processBlock (floatBlock, midi);
            twice->processBlock (doubleBlock, midi);

            juce::AudioBuffer<float> rounded;
            // Rounding the double result to float must give the float result bit for bit, and the
            // lights must agree.
            rounded.makeCopyOf (doubleBlock);
            EXPECT_TRUE (sameSamples (floatBlock, rounded)) << "block " << step;
            EXPECT_EQ (lightsOf (*single), lightsOf (*twice));
        }
    }
}

TEST (Callback, LongBlocksMatchTheSameAudioInPreparedSizeBlocks)
{
    for (const bool prepared : { true, false })
    {
        SCOPED_TRACE (prepared);
        // Blocks of the prepared size, or of any size when never prepared.
        const int blockSize = prepared ? 64 : 512;
        // When not prepared, the processors are used straight from construction.
        auto whole = prepared ? makeProcessor (2, blockSize) : std::make_unique<KorvaneAudioProcessor>();
        auto pieces = prepared ? makeProcessor (2, blockSize) : std::make_unique<KorvaneAudioProcessor>();
        juce::MidiBuffer midi;
        // 64 × 15 + 11 = 971 samples when prepared and 512 × 15 + 11 = 7691 when not, so the last
        // piece is 11 samples long.
        auto input = makeSignal<float> (2, blockSize * 15 + 11, 30u);

        auto wholeBlock = input;
        whole->processBlock (wholeBlock, midi);

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            // Each piece's output must equal the matching stretch of the long block's output, and
            // the lights must agree at the end.
            auto piece = slice (input, start, std::min (blockSize, input.getNumSamples() - start));
            pieces->processBlock (piece, midi);

            EXPECT_TRUE (sameSamples (piece, slice (wholeBlock, start, piece.getNumSamples()))) << "at " << start;
        }

        EXPECT_EQ (lightsOf (*whole), lightsOf (*pieces));
    }
}

TEST (Callback, ProcessBlockNeverAllocates)
{
    {
        // The counter sees both kinds of allocation, including a widening copy such as the callback avoids.
        juce::AudioBuffer<float> floatBlock (2, 256);
        // Widening float to double allocates a new buffer and new int allocates once more, so at
        // least two allocations must be counted. The volatile pointer keeps that allocation from
        // being elided.
        juce::AudioBuffer<double> copy;
        AllocationCounter counter;
        copy.makeCopyOf (floatBlock);
        int* volatile number = new int (3);
        delete number;
        EXPECT_GE (counter.count(), 2);
    }

    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto processor = makeProcessor (channels, 256);
        auto unprepared = std::make_unique<KorvaneAudioProcessor>();
        juce::MidiBuffer midi;
        auto doubleBlock = makeSignal<double> (channels, 256, 40u);
        auto floatBlock = makeSignal<float> (channels, 256, 41u);
        // 3000 samples, longer than the prepared 256.
        auto longFloatBlock = makeSignal<float> (channels, 3000, 42u);
        auto emptyBlock = juce::AudioBuffer<float> (channels, 0);
        // A NaN at frame 7 makes the callback handle a non-finite input while it is being counted.
        doubleBlock.setSample (0, 7, std::numeric_limits<double>::quiet_NaN());

        long allocations = 0;
        // Each call gets its own counter, which starts from zero, and the counts are summed.
        const auto countWhile = [&allocations] (auto&& process)
        {
            AllocationCounter counter;
            process();
            allocations += counter.count();
        };

        countWhile ([&] { processor->processBlock (doubleBlock, midi); });
        countWhile ([&] { processor->processBlock (floatBlock, midi); });
        countWhile ([&] { processor->processBlock (longFloatBlock, midi); });
        countWhile ([&] { processor->processBlock (emptyBlock, midi); });
        // An unprepared processor given a long block, and then a disabled one, must not allocate
        // either.
        countWhile ([&] { unprepared->processBlock (longFloatBlock, midi); });
        *processor->enableParameter = false;
        countWhile ([&] { processor->processBlock (floatBlock, midi); });
        // All six calls together must make no allocation on this thread.
        EXPECT_EQ (allocations, 0);
    }
}
