/*
 * Gives the host tests a bit-exact check of rendered channels against the samples read from the
 * reference files. It stops at the first mismatch, so a failure names one channel and one frame.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

/** Compares rendered channels bit for bit and names the first sample that differs. */
template <typename Sample>
testing::AssertionResult sameSamples (const std::vector<std::vector<Sample>>& actual,
                                      const std::vector<std::vector<Sample>>& expected)
{
    /* The channel count and then each channel's length are checked before any sample, so the inner
       loop never indexes past the shorter side. */
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << actual.size() << " channels instead of " << expected.size();

    for (size_t ch = 0; ch < expected.size(); ++ch)
    {
        if (actual[ch].size() != expected[ch].size())
            return testing::AssertionFailure() << "channel " << ch << " has " << actual[ch].size() << " frames";

        /* memcmp compares bytes, so two NaNs with the same bits count as equal while +0 and -0
           count as different, unlike ==. */
        for (size_t i = 0; i < expected[ch].size(); ++i)
            if (std::memcmp (&actual[ch][i], &expected[ch][i], sizeof (Sample)) != 0)
                return testing::AssertionFailure() << "channel " << ch << ", frame " << i << ": " << actual[ch][i]
                                                   << " instead of " << expected[ch][i];
    }

    return testing::AssertionSuccess();
}
