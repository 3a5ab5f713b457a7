// Hands arbitrary bytes to the built VST3 as a host restores a project: IComponent::setState, then
// IEditController::setComponentState. Beyond the sanitizers' findings, every run checks that a state the
// processor rejects leaves its settings byte for byte as they were, and that the state read back restores
// to itself.

#include "PrivateDataTrailer.h"
#include "Vst3Plugin.h"
#include "WrapperFuzzing.h"

#include <cstdint>

using WrapperFuzzing::require;

namespace
{
Vst3Plugin* plugin = nullptr;

/** What reaches the processor: the state without the client's trailing section where that fits. */
std::vector<char> processorPart (const std::vector<char>& state)
{
    using namespace PrivateDataTrailer;

    if (state.size() < identifierSize + 16 || ! endsWithTrailer (state))
        return state;

    uint64_t privateDataSize = 0;

    for (size_t i = 0; i < 8; ++i)
        privateDataSize |= (uint64_t) (unsigned char) state[state.size() - identifierSize - 8 + i] << (8 * i);

    if (privateDataSize > state.size() - identifierSize - 16)
        return state;

    return withoutSection (state);
}

void writeSeeds()
{
    WrapperFuzzing::Seeds seeds;

    if (! seeds.wanted())
        return;

    for (int program = 0; program < plugin->numPrograms; ++program)
    {
        plugin->setValue (plugin->programParameterId, (double) program / (plugin->numPrograms - 1));
        plugin->processBlock();
        seeds.add (plugin->getState());
    }

    for (const auto& variant : PrivateDataTrailer::damagedVariants (plugin->getState()))
        seeds.add (variant.second);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Loaded once and kept, as a host keeps a plug-in through a session.
    plugin = new Vst3Plugin (KORVANE_VST3_MODULE);
    writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::vector<char> input (data, data + size);
    const auto before = plugin->getState();
    plugin->setState (input);
    const auto after = plugin->getState();
    require (PrivateDataTrailer::endsWithTrailer (after), "the state read back has no trailing section");

    if (! WrapperFuzzing::isAcceptedBlock (processorPart (input)))
        require (PrivateDataTrailer::withoutSection (after) == PrivateDataTrailer::withoutSection (before),
                 "a rejected state changed the settings");

    plugin->setState (after);
    require (plugin->getState() == after, "the state read back does not restore to itself");
    return 0;
}
