#pragma once

// The section JUCE's VST3 client appends to a saved state, and states with that section's size field
// damaged. Layout: [state][int64 0][private data][int64 size of the private data]["JUCEPrivateData"].

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace PrivateDataTrailer
{
constexpr const char* identifier = "JUCEPrivateData";
constexpr size_t identifierSize = 15;

inline bool endsWithTrailer (const std::vector<char>& state)
{
    return state.size() >= identifierSize + 16
           && std::memcmp (state.data() + state.size() - identifierSize, identifier, identifierSize) == 0;
}

/** Appends a section laid out as the VST3 client writes it. */
inline std::vector<char> append (std::vector<char> state, const std::vector<char>& privateData)
{
    const auto writeUInt64 = [&state] (uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            state.push_back ((char) (value >> (8 * i)));
    };

    writeUInt64 (0);
    state.insert (state.end(), privateData.begin(), privateData.end());
    writeUInt64 (privateData.size());
    state.insert (state.end(), identifier, identifier + identifierSize);
    return state;
}

/** The state before an intact section. */
inline std::vector<char> withoutSection (const std::vector<char>& state)
{
    uint64_t privateDataSize = 0;

    for (int i = 0; i < 8; ++i)
        privateDataSize |= (uint64_t) (unsigned char) state[state.size() - identifierSize - 8 + (size_t) i] << (8 * i);

    return { state.begin(), state.end() - (long) (identifierSize + 16 + privateDataSize) };
}

/** The state with the section's size field replaced, little-endian as the client reads it. */
inline std::vector<char> withSizeField (std::vector<char> state, uint64_t value)
{
    auto* field = state.data() + state.size() - identifierSize - 8;

    for (int i = 0; i < 8; ++i)
        field[i] = (char) (value >> (8 * i));

    return state;
}

/** Named variants of a state that ends with the section: damaged size fields, and the state as it is. */
inline std::vector<std::pair<std::string, std::vector<char>>> damagedVariants (const std::vector<char>& state)
{
    const auto size = (uint64_t) state.size();
    const auto largestThatFits = size - identifierSize - 16;

    return {
        { "size field of all ones", withSizeField (state, ~uint64_t {}) },
        { "size field 2^64 - 256", withSizeField (state, 0xFFFFFFFFFFFFFF00ull) },
        { "size field 2^40 past the state", withSizeField (state, size + (uint64_t { 1 } << 40)) },
        { "size field the state's own size", withSizeField (state, size) },
        { "size field one byte more than fits", withSizeField (state, largestThatFits + 1) },
        { "size field zero", withSizeField (state, 0) },
        { "the framework's own section", state },
    };
}
} // namespace PrivateDataTrailer
