#pragma once

// Shared by the fuzz targets that load the built plug-ins: the check on every input, the processor's rule
// for accepting a block, and the seed files.

#include "StateBlock.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace WrapperFuzzing
{
inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "wrapper fuzzer: %s\n", what);
        std::abort();
    }
}

/** Whether the processor takes the settings in this block: the rule of its setStateInformation. */
inline bool isAcceptedBlock (const std::vector<char>& block)
{
    const auto xml = StateBlock::readXml (block.data(), (int) block.size());
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("MYPLUGINSETTINGS");
}

/** Writes seed files into the folder that KORVANE_FUZZ_SEED_DIR names, if any. */
class Seeds
{
public:
    Seeds()
        : folder (std::getenv ("KORVANE_FUZZ_SEED_DIR") != nullptr ? std::getenv ("KORVANE_FUZZ_SEED_DIR") : "")
    {
    }

    bool wanted() const { return ! folder.empty(); }

    void add (const std::vector<char>& bytes)
    {
        std::ofstream (folder + "/seed-" + std::to_string (count++), std::ios::binary)
            .write (bytes.data(), (std::streamsize) bytes.size());
    }

private:
    std::string folder;
    int count = 0;
};
} // namespace WrapperFuzzing
