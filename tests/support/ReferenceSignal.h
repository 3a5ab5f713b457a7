#pragma once

// The test programme that the in-process reference and the real hosts both play: stepped sines and
// noise, cut into blocks of changing length, with parameters changed between blocks. The reference
// tool writes the input and the in-process output to files; the host tests, which cannot carry the
// plug-in's code, read both and use the same blocks and changes. Only the standard library here.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ReferenceSignal
{
constexpr double sampleRates[] = { 44100.0, 96000.0 };
constexpr int numChannels = 2;
constexpr int maxBlockSize = 512;
constexpr double seconds = 3.0;

inline int numFrames (double sampleRate)
{
    return (int) (sampleRate * seconds);
}

/** Block lengths, used in turn; none exceeds maxBlockSize. */
inline int blockLength (int block)
{
    constexpr int lengths[] = { 512, 64, 500, 1, 256, 333, 512, 17, 128, 480 };
    return lengths[block % (int) (sizeof (lengths) / sizeof (lengths[0]))];
}

/** Sines stepping through levels from -66 dB to +3 dB every 50 ms, with bursts of noise. */
inline std::vector<double> makeChannel (double sampleRate, int channel)
{
    std::vector<double> samples ((size_t) numFrames (sampleRate));
    constexpr std::uint64_t seed = 0x9e3779b97f4a7c15u, multiplier = 6364136223846793005u,
                            increment = 1442695040888963407u;
    std::uint64_t noiseState = seed + static_cast<std::uint64_t> (channel);
    const auto pi = 3.14159265358979323846;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto step = (int) (t * 20.0);
        const auto levelDb = -66.0 + 3.0 * (double) ((step * 7 + channel * 3) % 24);
        const auto amplitude = std::pow (10.0, levelDb / 20.0);

        noiseState = noiseState * multiplier + increment;
        const auto noise = (double) (noiseState >> 11) / 9007199254740992.0 * 2.0 - 1.0;
        const auto noisy = (step % 5) == 2;
        const auto frequency = 110.0 * (1 + (step % 9)) + 7.0 * channel;

        samples[i] = amplitude * (noisy ? noise : std::sin (2.0 * pi * frequency * t));
    }

    return samples;
}

struct ParameterChange
{
    int index;   // host parameter index: 0 Enable, 1 Input, 2 Shape, 3 Attack, 4 Release, 5 Output, 6.. pins
    float value; // normalised, 0..1
};

/** The changes made before the given block. */
inline std::vector<ParameterChange> changesBeforeBlock (int block)
{
    std::vector<ParameterChange> changes;
    const auto grid = [] (int thousandths) { return (float) thousandths / 1000.0f; };

    if (block % 3 == 1)
        changes.push_back ({ 1, grid (300 + (block * 37) % 500) }); // Input

    if (block % 4 == 2)
        changes.push_back ({ 3, grid ((block * 53) % 400) }); // Attack

    if (block % 5 == 3)
        changes.push_back ({ 4, grid ((block * 71) % 1000) }); // Release

    if (block % 7 == 0)
        changes.push_back ({ 2, grid ((block * 89) % 1000) }); // Shape

    if (block % 6 == 5)
        changes.push_back ({ 5, grid (400 + (block * 13) % 400) }); // Output

    changes.push_back ({ 6 + block % 10, grid ((block * 131) % 1000) }); // one pin per block

    if (block == 40)
        changes.push_back ({ 0, 0.0f }); // Enable off for a few blocks

    if (block == 44)
        changes.push_back ({ 0, 1.0f });

    return changes;
}

/** "input" or "output" samples of one programme, as the in-process processor was given them and gave them. */
inline std::string fileName (const std::string& what, double sampleRate, bool doublePrecision)
{
    return what + "-" + std::to_string ((int) sampleRate) + (doublePrecision ? "-f64" : "-f32") + ".raw";
}

/** Samples channel after channel. */
template <typename Sample>
bool writeFile (const std::string& path, const std::vector<std::vector<Sample>>& channels)
{
    auto* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
        return false;

    bool ok = true;

    for (const auto& channel : channels)
        ok = ok && std::fwrite (channel.data(), sizeof (Sample), channel.size(), file) == channel.size();

    return std::fclose (file) == 0 && ok;
}

template <typename Sample>
std::vector<std::vector<Sample>> readFile (const std::string& path, int frames)
{
    std::vector<std::vector<Sample>> channels (numChannels, std::vector<Sample> ((size_t) frames));
    auto* file = std::fopen (path.c_str(), "rb");

    if (file == nullptr)
        return {};

    bool ok = true;

    for (auto& channel : channels)
        ok = ok && std::fread (channel.data(), sizeof (Sample), channel.size(), file) == channel.size();

    std::fclose (file);
    return ok ? channels : std::vector<std::vector<Sample>> {};
}
} // namespace ReferenceSignal
