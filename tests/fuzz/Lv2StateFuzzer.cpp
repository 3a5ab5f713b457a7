// Hands arbitrary bytes to the built LV2 plug-in as the stored state property of its state:interface
// restore. Beyond the sanitizers' findings, every run checks that a property the processor rejects leaves
// the state read back byte for byte as it was, and that the state read back restores to itself.

#include "Lv2Plugin.h"
#include "WrapperFuzzing.h"

#include <algorithm>
#include <cstdint>

using WrapperFuzzing::require;

namespace
{
Lv2Plugin* plugin = nullptr;

/** The block the property holds, as "<number of bytes>.<base64>" in ASCII; nothing where the text is not
    ASCII or the number is not a plain one that the text can fill, which the client refuses. */
std::vector<char> decodedBlock (const std::vector<char>& property)
{
    const auto end = std::find (property.begin(), property.end(), '\0');
    const auto dot = std::find (property.begin(), end, '.');

    if (dot == property.begin() || dot == end || dot - property.begin() > 10
        || std::any_of (property.begin(), end, [] (char c) { return (unsigned char) c >= 0x80; }))
        return {};

    uint64_t claimed = 0;

    for (auto c = property.begin(); c != dot; ++c)
    {
        if (*c < '0' || *c > '9')
            return {};

        claimed = claimed * 10 + (uint64_t) (*c - '0');
    }

    if (claimed > 0x7fffffff || claimed > (uint64_t) (end - dot - 1) * 6 / 8)
        return {};

    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String (property.data(), (size_t) (end - property.begin())));
    const auto* bytes = static_cast<const char*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

void writeSeeds()
{
    WrapperFuzzing::Seeds seeds;

    if (! seeds.wanted())
        return;

    std::vector<char> last;

    for (int32_t program = 0; program < 5; ++program)
    {
        plugin->restoreProgram (program);
        last = plugin->save();
        seeds.add (last);
    }

    // Damaged size prefixes in front of a real text.
    const std::string text (std::find (last.begin(), last.end(), '.'), last.end());

    for (const char* prefix : { "99999999999", "4294967296", "-5", "2147483647", "0", "" })
    {
        std::vector<char> seed (prefix, prefix + std::strlen (prefix));
        seed.insert (seed.end(), text.begin(), text.end());
        seeds.add (seed);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    plugin = new Lv2Plugin (KORVANE_LV2_MODULE, KORVANE_LV2_BUNDLE);
    writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::vector<char> property (data, data + size);
    const auto before = plugin->save();
    plugin->restore (property);
    const auto after = plugin->save();

    if (! WrapperFuzzing::isAcceptedBlock (decodedBlock (property)))
        require (after == before, "a rejected state changed the settings");

    require (plugin->restore (after) == LV2_STATE_SUCCESS, "the state read back is refused");
    require (plugin->save() == after, "the state read back does not restore to itself");
    return 0;
}
