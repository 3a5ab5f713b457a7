/*
 * Times the processor's processBlock and the bare CurveCompressor engine, at one or two channels
 * and several block sizes. Each timed loop gets a fresh block of the same synthetic programme from
 * a ProgrammeFeed, and its result is reported as time per frame. The after-silence cases first run
 * five seconds of programme and 64 seconds of zeros, then time zeros only. main starts the JUCE
 * framework before any benchmark runs. It then registers one engine case per instruction set the
 * machine supports, since that is known only at run time.
 */
#include "CurveCompressor.h"
#include "KorvaneAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
// Rate passed to prepareToPlay and to every engine.process call, and used to build the source.
constexpr double sampleRate = 48000.0;
// Source length: 4 s at 48 kHz gives 192000 samples per channel before the feed wraps.
constexpr int sourceSeconds = 4;

// Programme-like material: two sines under a slow swell plus noise, so that the level walks through
// most pin segments and the gain stage keeps moving.
std::vector<double> makeSource (int channel)
{
    std::vector<double> samples ((size_t) (sampleRate * sourceSeconds));
    // The seed depends on the channel, so each channel gets its own noise, and every run repeats
    // the same material.
    std::mt19937 random (1234u + (unsigned) channel);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const auto pi = 3.14159265358979323846;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = (double) i / sampleRate;
        // The inner term runs from 0 to 1, so the swell spans -36 dB to -3 dB and repeats about
        // every 1.43 s (0.7 Hz).
        const auto swellDb = -36.0 + 33.0 * (0.5 + 0.5 * std::sin (2.0 * pi * 0.7 * t));
        const auto amplitude = std::pow (10.0, swellDb / 20.0);
        samples[i] = amplitude
                     * (0.6 * std::sin (2.0 * pi * (220.0 + channel * 3.0) * t) + 0.3 * std::sin (2.0 * pi * 1375.0 * t)
                        + 0.1 * noise (random));
    }

    return samples;
}

/** Hands out consecutive blocks of the programme material, one channel of it per output channel, and starts
    over near its end. */
template <typename FloatType>
class ProgrammeFeed
{
public:
    // Each channel's source is converted to FloatType once, here, so no conversion happens inside
    // the timed loop.
    ProgrammeFeed (int numChannels, int blockSizeToUse)
        : blockSize ((size_t) blockSizeToUse)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto source = makeSource (ch);
            sources.emplace_back (source.begin(), source.end());
        }
    }

    // destinations must hold one pointer per channel given to the constructor, each with room for
    // blockSize samples.
    void copyNextBlock (FloatType* const* destinations)
    {
        for (size_t ch = 0; ch < sources.size(); ++ch)
            std::copy_n (sources[ch].data() + position, blockSize, destinations[ch]);

        position += blockSize;

        // Starts over when the next block would run past the end. At 256 frames, 192000 samples
        // split into exactly 750 blocks and all are used. At 1024 frames the last block starts at
        // 190464, so the final 512 samples are never used.
        if (position > sources[0].size() - blockSize)
            position = 0;
    }

private:
    std::vector<std::vector<FloatType>> sources;
    size_t blockSize;
    size_t position = 0;
};

// Seconds per frame, shown with an SI prefix ("15.2n" is 15.2 ns).
void reportTimePerFrame (benchmark::State& state, int blockSize)
{
    // Frames processed is iterations times blockSize. kIsRate divides that by the elapsed time,
    // and kInvert turns frames per second into seconds per frame.
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename FloatType>
void processBlockBenchmark (benchmark::State& state)
{
    // Channel count and block size come from the argument pairs that blockArguments registers.
    const auto numChannels = (int) state.range (0);
    const auto blockSize = (int) state.range (1);

    KorvaneAudioProcessor processor;
    // Any channel count other than 1 is treated as stereo.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // A layout the processor refuses marks this case as an error instead of timing it.
    if (! processor.setBusesLayout (layout))
    {
        state.SkipWithError ("layout refused");
        return;
    }

    // The rate and block size are set before prepareToPlay, which then prepares for the same
    // values.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    ProgrammeFeed<FloatType> feed (numChannels, blockSize);
    juce::AudioBuffer<FloatType> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // The copy from the feed is inside the timed region, so every case includes one block
        // copy.
        feed.copyNextBlock (buffer.getArrayOfWritePointers());
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportTimePerFrame (state, blockSize);
}

// The engine alone, without the processor's parameter reads and meter lights.
void runEngine (benchmark::State& state, EngineKernels::InstructionSet instructionSet)
{
    const auto numChannels = (int) state.range (0);
    const auto blockSize = (int) state.range (1);
    const bool mono = numChannels == 1;
    // The label at the end shows the instruction set the engine reports, not the one requested
    // here.
    CurveCompressor engine (instructionSet);
    // These are the same controls and pins as in the after-silence engine case, so the two results
    // can be compared.
    CurveCompressor::Controls controls { 0.5, 0.64, 0.0, 0.1, 0.63, {} };
    const double pins[] = { 0.0, 0.111, 0.222, 0.333, 0.444, 0.555, 0.667, 0.778, 0.889, 0.889 };
    std::copy (std::begin (pins), std::end (pins), controls.pins);

    ProgrammeFeed<double> feed (numChannels, blockSize);
    std::vector<double> left ((size_t) blockSize), right ((size_t) blockSize);
    // In mono the feed has one source and writes only left; right is still passed to the array but
    // not filled.
    double* const channels[] = { left.data(), right.data() };

    for (auto _ : state)
    {
        feed.copyNextBlock (channels);
        // In mono, left is passed as both channels and the flag tells the engine so.
        engine.process (left.data(), mono ? left.data() : right.data(), blockSize, sampleRate, controls, mono);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    reportTimePerFrame (state, blockSize);
    state.SetLabel (EngineKernels::nameOf (engine.getInstructionSet()));
}

// The engine on silence after 5 s of programme and 64 s of silence, long enough for the states that decay
// towards zero to get there: it must cost what programme material costs.
void runEngineAfterSilence (benchmark::State& state, EngineKernels::InstructionSet instructionSet)
{
    constexpr int blockSize = 256;
    CurveCompressor engine (instructionSet);
    CurveCompressor::Controls controls { 0.5, 0.64, 0.0, 0.1, 0.63, {} };
    const double pins[] = { 0.0, 0.111, 0.222, 0.333, 0.444, 0.555, 0.667, 0.778, 0.889, 0.889 };
    std::copy (std::begin (pins), std::end (pins), controls.pins);

    ProgrammeFeed<double> feed (2, blockSize);
    std::vector<double> left ((size_t) blockSize), right ((size_t) blockSize);
    double* const channels[] = { left.data(), right.data() };

    // 5 × 48000 / 256 truncates to 937 blocks. That is longer than the 4 s source, so the feed
    // wraps once during warm-up.
    for (int i = 0; i < (int) (5 * sampleRate) / blockSize; ++i)
    {
        feed.copyNextBlock (channels);
        engine.process (left.data(), right.data(), blockSize, sampleRate, controls, false);
    }

    const auto silence = [&]
    {
        std::fill (left.begin(), left.end(), 0.0);
        std::fill (right.begin(), right.end(), 0.0);
        engine.process (left.data(), right.data(), blockSize, sampleRate, controls, false);
    };

    // 64 × 48000 / 256 gives 12000 silent blocks before timing starts.
    for (int i = 0; i < (int) (64 * sampleRate) / blockSize; ++i)
        silence();

    // Only silent blocks are timed, each cleared again before processing, so the input stays all
    // zeros.
    for (auto _ : state)
    {
        silence();
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    reportTimePerFrame (state, blockSize);
    state.SetLabel (EngineKernels::nameOf (engine.getInstructionSet()));
}

// The same through the processor, as a host drives it: stereo, double precision.
void processBlockAfterSilenceBenchmark (benchmark::State& state)
{
    constexpr int blockSize = 256;
    KorvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    ProgrammeFeed<double> feed (2, blockSize);
    juce::AudioBuffer<double> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < (int) (5 * sampleRate) / blockSize; ++i)
    {
        feed.copyNextBlock (buffer.getArrayOfWritePointers());
        processor.processBlock (buffer, midi);
    }

    const auto silence = [&]
    {
        // Cleared on every call because processBlock writes its output into the same buffer.
        buffer.clear();
        processor.processBlock (buffer, midi);
    };

    for (int i = 0; i < (int) (64 * sampleRate) / blockSize; ++i)
        silence();

    for (auto _ : state)
    {
        silence();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportTimePerFrame (state, blockSize);
}

void engineBenchmark (benchmark::State& state)
{
    // Times the engine on the widest set the machine supports, across all six channel and frame
    // pairs.
    runEngine (state, EngineKernels::widestSupported());
}

// Registers six cases: channels 1 and 2, each at 64, 256 and 1024 frames.
void blockArguments (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames ({ "channels", "frames" });

    for (int channels : { 1, 2 })
        for (int frames : { 64, 256, 1024 })
            benchmark->Args ({ channels, frames });
}
} // namespace

BENCHMARK_TEMPLATE (processBlockBenchmark, double)->Apply (blockArguments);
BENCHMARK_TEMPLATE (processBlockBenchmark, float)->Apply (blockArguments);
BENCHMARK (engineBenchmark)->Apply (blockArguments);
BENCHMARK (processBlockAfterSilenceBenchmark);

int main (int argc, char** argv)
{
    // The processor's parameters expect the framework to be initialised, as in a host.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Reads the benchmark library's own flags from the command line before any cases are
    // registered at run time.
    benchmark::Initialize (&argc, argv);

    // The engine on each instruction set this processor has, stereo at 256 frames, on programme and after silence.
    for (auto set : { EngineKernels::InstructionSet::sse2, EngineKernels::InstructionSet::avx2,
                      EngineKernels::InstructionSet::avx512 })
        if (EngineKernels::isSupported (set))
        {
            // Only supported sets are registered, so an unsupported set is absent from the results
            // rather than failing.
            const auto name = std::string (EngineKernels::nameOf (set));
            benchmark::RegisterBenchmark (("engineOn" + name).c_str(), runEngine, set)
                ->Args ({ 2, 256 })
                ->ArgNames ({ "channels", "frames" });
            benchmark::RegisterBenchmark (("engineAfterSilenceOn" + name).c_str(), runEngineAfterSilence, set);
        }

    // Any argument the library did not recognise ends the program with status 1 before anything
    // runs.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
