/*
 * Peak measurement goes to the kernel table for either sample type. chainFor hands the kernels the
 * decay coefficient and a pointer to levelDb, so the detector's level carries over from one block
 * to the next.
 */
#include "LevelDetector.h"

#include <cmath>

LevelDetector::LevelDetector (const EngineKernels::Table& k) noexcept
    : kernels (&k)
{
}

void LevelDetector::prepare (double sampleRate) noexcept
{
    // A 3 ms time constant spans sampleRate * 3 / 1000 samples; at 48000 Hz that is 144, giving
    // exp (-1 / 144), about 0.9931 per sample.
    coefficient = std::exp (-1000.0 / (sampleRate * 3.0));
}

void LevelDetector::reset() noexcept
{
    levelDb = 0.0;
}

void LevelDetector::measure (const double* left, const double* right, int numSamples, double inputGainDb,
                             EngineKernels::RunBuffers& run) const noexcept
{
    kernels->peakLevels (left, right, numSamples, inputGainDb, run);
}

void LevelDetector::measure (const float* left, const float* right, int numSamples, double inputGainDb,
                             EngineKernels::RunBuffers& run) const noexcept
{
    kernels->peakLevelsOfFloats (left, right, numSamples, inputGainDb, run);
}

EngineKernels::DetectorChain LevelDetector::chainFor (EngineKernels::RunBuffers& run, int numSamples) noexcept
{
    return { &run, numSamples, coefficient, &levelDb };
}
