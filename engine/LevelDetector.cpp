#include "LevelDetector.h"

#include <cmath>

LevelDetector::LevelDetector (const EngineKernels::Table& k) noexcept
    : kernels (&k)
{
}

void LevelDetector::prepare (double sampleRate) noexcept
{
    coefficient = std::exp (-1000.0 / (sampleRate * 3.0));
}

void LevelDetector::reset() noexcept
{
    levelDb = 0.0;
}

void LevelDetector::process (const double* left, const double* right, int numSamples, double inputGainDb,
                             double* peaksDb, double* levelsDb) noexcept
{
    kernels->peakLevels (left, right, numSamples, inputGainDb, peaksDb);
    levelDb = kernels->detect (peaksDb, numSamples, coefficient, levelDb, levelsDb);
}
