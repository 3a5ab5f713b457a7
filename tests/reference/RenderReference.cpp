/*
 * Renders the reference signal through a real KorvaneAudioProcessor at each rate in
 * ReferenceSignal::sampleRates, once in single and once in double precision, and writes each run's
 * input and processed output into the directory named on the command line. render builds the
 * per-channel input, feeds it in variable-length blocks with scheduled parameter changes applied
 * before each block, and saves both sample sets under names built from the rate and precision.
 */
#include "KorvaneAudioProcessor.h"
#include "ReferenceSignal.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Returns false as soon as writing either file fails; the processor is fully prepared, run and
// released before any file is written.
template <typename Sample>
bool render (const juce::File& directory, double sampleRate)
{
    constexpr bool doublePrecision = std::is_same_v<Sample, double>;
    const auto frames = ReferenceSignal::numFrames (sampleRate);
    std::vector<std::vector<Sample>> input, output;

    for (int ch = 0; ch < ReferenceSignal::numChannels; ++ch)
    {
        const auto channel = ReferenceSignal::makeChannel (sampleRate, ch);
        input.emplace_back (channel.begin(), channel.end());
    }

    // Processing happens in place on output, so it starts as a copy of the untouched input that is
    // saved alongside it.
    output = input;

    KorvaneAudioProcessor processor;
    processor.setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision
                                                      : juce::AudioProcessor::singlePrecision);
    // The rate and block size are set before prepareToPlay, as a host does.
    processor.setRateAndBufferSizeDetails (sampleRate, ReferenceSignal::maxBlockSize);
    processor.prepareToPlay (sampleRate, ReferenceSignal::maxBlockSize);

    const auto& parameters = processor.getParameters();
    juce::MidiBuffer midi;
    int start = 0;

    // The block index picks both the parameter changes and the block length, so the same schedule
    // repeats for every rate and precision.
    for (int block = 0; start < frames; ++block)
    {
        for (const auto& change : ReferenceSignal::changesBeforeBlock (block))
            parameters[change.index]->setValue (change.value);

        // The last block is cut to what remains: if blockLength gives 512 and only 100 frames are
        // left, length is 100.
        const auto length = juce::jmin (ReferenceSignal::blockLength (block), frames - start);
        Sample* channels[ReferenceSignal::numChannels];

        for (int ch = 0; ch < ReferenceSignal::numChannels; ++ch)
            channels[ch] = output[(size_t) ch].data() + start;

        // The buffer refers to output's memory at offset start, so processBlock writes straight
        // into output.
        juce::AudioBuffer<Sample> buffer (channels, ReferenceSignal::numChannels, length);
        processor.processBlock (buffer, midi);
        start += length;
    }

    processor.releaseResources();

    const auto path = [&] (const char* what) {
        return directory.getChildFile (ReferenceSignal::fileName (what, sampleRate, doublePrecision)).getFullPathName();
    };

    return ReferenceSignal::writeFile (path ("input").toStdString(), input)
           && ReferenceSignal::writeFile (path ("output").toStdString(), output);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: korvane_render_reference <output directory>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    // Exit code 1 marks a file system failure and 2 a usage error.
    if (! directory.createDirectory())
    {
        std::cerr << "cannot create " << directory.getFullPathName() << "\n";
        return 1;
    }

    for (auto sampleRate : ReferenceSignal::sampleRates)
    {
        // Float runs before double, and short-circuiting skips the double run once the float run
        // fails.
        if (! render<float> (directory, sampleRate) || ! render<double> (directory, sampleRate))
        {
            std::cerr << "cannot write the samples for " << sampleRate << " Hz\n";
            return 1;
        }
    }

    std::cout << "reference samples written to " << directory.getFullPathName() << "\n";
    return 0;
}
