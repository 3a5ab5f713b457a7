// Hands arbitrary chunks to the built VST 2.4 module through effSetChunk, the first byte choosing the bank
// or the program flag. Beyond the sanitizers' findings, every run checks that a chunk the processor rejects
// leaves the chunk read back byte for byte as it was, and that the chunk read back restores to itself.

#include "PrivateDataTrailer.h"
#include "Vst2Plugin.h"
#include "WrapperFuzzing.h"

#include <cstdint>

using WrapperFuzzing::require;

namespace
{
Vst2Plugin* plugin = nullptr;

void writeSeeds()
{
    WrapperFuzzing::Seeds seeds;

    if (! seeds.wanted())
        return;

    for (const bool programOnly : { false, true })
    {
        for (int program = 0; program < plugin->effect->numPrograms; ++program)
        {
            plugin->dispatch (effSetProgram, 0, program);
            auto seed = plugin->getChunk (programOnly);
            seed.insert (seed.begin(), programOnly ? 1 : 0);
            seeds.add (seed);
        }
    }

    // The VST3 client's trailing section, damaged, after a chunk.
    const std::vector<char> privateData (16, 'x');

    for (auto variant :
         PrivateDataTrailer::damagedVariants (PrivateDataTrailer::append (plugin->getChunk(), privateData)))
    {
        variant.second.insert (variant.second.begin(), 0);
        seeds.add (variant.second);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    plugin = new Vst2Plugin (KORVANE_VST2_PATH);
    writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const bool programOnly = (data[0] & 1) != 0;
    const std::vector<char> chunk (data + 1, data + size);
    const auto before = plugin->getChunk (programOnly);
    plugin->setChunk (chunk, programOnly);
    const auto after = plugin->getChunk (programOnly);

    if (! WrapperFuzzing::isAcceptedBlock (chunk))
        require (after == before, "a rejected chunk changed the settings");

    plugin->setChunk (after, programOnly);
    require (plugin->getChunk (programOnly) == after, "the chunk read back does not restore to itself");
    return 0;
}
