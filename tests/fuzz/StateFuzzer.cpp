// Feeds arbitrary bytes to setStateInformation. Beyond the sanitizers' findings, every run checks that a
// block is applied whole or not at all, that every value ends legal, that what was restored saves and
// restores again unchanged, and that the framework raised no assertion.

#include "HostView.h"
#include "KorvaneAudioProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}

/** This build logs JUCE assertions; each one becomes a crash that the fuzzer reports. */
class FatalAssertions : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        require (! message.startsWith ("JUCE Assertion failure"), "JUCE assertion");
    }
};

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Real blocks to start from, written when KORVANE_FUZZ_SEED_DIR names a folder. */
void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    int count = 0;
    const auto write = [&] (const juce::MemoryBlock& block)
    { folder.getChildFile ("seed-" + juce::String (count++)).replaceWithData (block.getData(), block.getSize()); };

    KorvaneAudioProcessor processor;
    write (stateOf (processor));

    for (int program = 1; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram (program);
        *processor.enableParameter = program % 2 == 0;
        write (stateOf (processor));
    }

    const auto header = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    const char* const texts[] = {
        "<mypluginsettings dbEnable=\"0\" dbPin_03=\"0.7\"/>",
        ("<MYPLUGINSETTINGS dbEnable=\"on\" dbInput=\"nan\" dbShape=\"inf\" dbAttack=\"1e308\" dbRelease=\"-3\" "
         "dbOutput=\"words\" dbPin_01=\"0.1236\" dbPin_02=\"1e-400\"/>"),
        "<MYPLUGINSETTINGS dbInput='0.25'>\n <child a=\"1\">text</child>\n</MYPLUGINSETTINGS>",
    };

    for (const auto* text : texts)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (header + text), block);
        write (block);

        // The same text with the largest length field, which is cut to the data: mutations that grow or
        // shrink the text then still reach the XML reader.
        block.removeSection (block.getSize() - 1, 1);
        const auto largest = juce::ByteOrder::swapIfBigEndian ((juce::uint32) std::numeric_limits<int>::max());
        block.copyFrom (&largest, 4, 4);
        write (block);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never destroyed: assertions raised while the process shuts down must still be caught.
    juce::Logger::setCurrentLogger (new FatalAssertions());

    if (const auto* seedFolder = std::getenv ("KORVANE_FUZZ_SEED_DIR"))
        writeSeeds (juce::File (seedFolder));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    KorvaneAudioProcessor processor;
    // Enable starts either way, so that a block can be seen switching it on as well as off.
    *processor.enableParameter = size % 2 == 0;
    const auto before = parameterValues (processor);
    HostView host (processor);

    processor.setStateInformation (data, (int) size);

    auto indexes = host.changedIndexes();
    const bool enableChanged = ! indexes.empty() && indexes.front() == 0;

    if (enableChanged)
        indexes.erase (indexes.begin());

    require (host.gestures == 0, "change gestures");
    require (enableChanged == (processor.enableParameter->get() != (before[0] >= 0.5f)), "Enable notification");

    if (indexes.empty())
    {
        require (! enableChanged, "Enable changed without the floats");
        require (parameterValues (processor) == before, "a rejected block changed a value");
        return 0;
    }

    require (indexes == floatParameterIndexes(), "not all fifteen floats notified, in order");

    for (auto* parameter : processor.getFloatParameters())
        require (isOnGrid (parameter->get()), "a float parameter off the grid");

    const auto saved = stateOf (processor);
    KorvaneAudioProcessor copy;
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    require (parameterValues (copy) == parameterValues (processor), "the restored state does not round-trip");
    require (stateOf (copy) == saved, "the saved block changed on a round trip");
    return 0;
}
