// One thread processes audio while others select programs, restore states and save them, as hosts do
// on threads of their own choosing. Under ThreadSanitizer any data race fails the run.

#include "HostView.h"
#include "KorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Fills a fresh block with the processor's saved state; the saver thread calls this on the
// processor the other threads are changing.
juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Saved states with random values and Enable either way, plus blocks that must be refused. */
std::vector<juce::MemoryBlock> makeBlocks()
{
    // The fixed seed gives the same states on every run, and a separate source processor keeps
    // their making apart from the processor under test. Enable is off for i = 0, 3 and 6.
    std::vector<juce::MemoryBlock> blocks;
    juce::Random random (21);
    KorvaneAudioProcessor source;

    for (int i = 0; i < 8; ++i)
    {
        *source.enableParameter = i % 3 != 0;

        for (auto* parameter : source.getFloatParameters())
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (random.nextFloat()));

        blocks.push_back (stateOf (source));
    }

    // The first good state with its last 20 bytes cut off.
    auto damaged = blocks.front();
    damaged.removeSection (damaged.getSize() - 20, 20);
    blocks.push_back (damaged);
    // The length is passed in, so the embedded zero bytes stay in the block.
    blocks.emplace_back ("VC2!\x05\x00\x00\x00<a/>", 13);
    return blocks;
}

// Writes a sine under a slow sine envelope into channel 0 and half of it into channel 1, then
// processes the block. Phase is carried from call to call, so the signal runs on across blocks.
// Returns false if any output sample is NaN or infinite.
template <typename Sample>
bool processAndCheck (KorvaneAudioProcessor& processor, juce::AudioBuffer<Sample>& buffer, int& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
    {
        const auto value = (Sample) (0.7 * std::sin (0.01 * phase) * std::sin (0.0003 * phase));
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, (Sample) 0.5 * value);
    }

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}
} // namespace

TEST (Concurrency, ProgramsAndStatesChangeWhileAudioRuns)
{
    const auto blocks = makeBlocks();

    KorvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Each of the four worker threads takes one off when it is done: the two program selectors,
    // the restorer and the saver. The audio loop can end only after that.
    std::atomic<int> workersLeft { 4 };
    std::atomic<bool> audioFine { true };
    std::atomic<int> blocksProcessed { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> floats (2, blockSize);
            juce::AudioBuffer<double> doubles (2, blockSize);
            int phase = 0;

            // Runs until every other thread is done, and for a while even if they finish first.
            while (workersLeft.load() > 0 || blocksProcessed.load() < 200)
            {
                // Even counts process a float block and odd counts a double block, so both
                // precisions run while the other threads change things.
                const bool fine = blocksProcessed % 2 == 0 ? processAndCheck (processor, floats, phase)
                                                           : processAndCheck (processor, doubles, phase);

                if (! fine)
                    audioFine = false;

                ++blocksProcessed;
            }
        });

    // With offsets 0 and 3, the two selector threads ask for different programs at the same
    // moment.
    const auto selectPrograms = [&] (int offset)
    {
        for (int i = 0; i < 3000; ++i)
        {
            // Indexes -1 to 5: the five programs and two that set nothing.
            processor.setCurrentProgram ((i + offset) % 7 - 1);
            const auto current = processor.getCurrentProgram();
            EXPECT_TRUE (current >= -1 && current <= 5) << current;
            // The name is read and dropped, so this thread also reads program state.
            processor.getProgramName (current);
        }

        --workersLeft;
    };

    std::thread programs1 (selectPrograms, 0);
    std::thread programs2 (selectPrograms, 3);

    std::thread restorer (
        [&]
        {
            for (int i = 0; i < 3000; ++i)
            {
                // Cycles through all ten blocks, including the two that must be refused.
                const auto& block = blocks[(size_t) i % blocks.size()];
                processor.setStateInformation (block.getData(), (int) block.getSize());
            }

            --workersLeft;
        });

    std::thread saver (
        [&]
        {
            // Each saved block is restored into a separate processor, so the check sees values as
            // a fresh restore gives them.
            KorvaneAudioProcessor other;

            for (int i = 0; i < 1000; ++i)
            {
                // A block saved mid-change still restores to legal values.
                const auto block = stateOf (processor);
                other.setStateInformation (block.getData(), (int) block.getSize());

                for (auto* parameter : other.getFloatParameters())
                    EXPECT_TRUE (isOnGrid (parameter->get())) << parameter->paramID;
            }

            --workersLeft;
        });

    // The audio thread is joined last. Its loop stops only after every worker has counted down and
    // at least 200 blocks have run.
    for (auto* thread : { &programs1, &programs2, &restorer, &saver, &audio })
        thread->join();

    EXPECT_TRUE (audioFine.load());
    EXPECT_GE (blocksProcessed.load(), 200);

    for (auto* parameter : processor.getFloatParameters())
        EXPECT_TRUE (isOnGrid (parameter->get())) << parameter->paramID << " = " << parameter->get();

    // Read through the base class as a normalised value, which must be exactly 0 or 1.
    const auto enable = static_cast<juce::AudioProcessorParameter*> (processor.enableParameter)->getValue();
    EXPECT_TRUE (enable == 0.0f || enable == 1.0f) << enable;
}
