#include "KneeGainStage.h"

#include <cmath>

KneeGainStage::KneeGainStage (const EngineKernels::Table& k) noexcept
    : kernels (&k)
{
}

void KneeGainStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    attackKey = releaseKey = 0.0;
}

void KneeGainStage::reset() noexcept
{
    state = {};
}

bool KneeGainStage::process (const double* peaksDb, const double* curveGainsDb, const double* thresholds,
                             int numSamples, double attackMs, double releaseMs, bool mono, double* reductionLeft,
                             double* reductionRight) noexcept
{
    if (attackMs != attackKey)
    {
        attackKey = attackMs;
        coefficients.attack = std::exp (-1000.0 / (sampleRate * attackMs));
        coefficients.risingAttack = std::exp (-1000.0 / (2.0 * attackMs * sampleRate));
    }

    if (releaseMs != releaseKey)
    {
        releaseKey = releaseMs;
        coefficients.release = std::exp (-1000.0 / (sampleRate * releaseMs));
    }

    // Equal states stay equal: both channels get the same targets.
    const bool separate = ! mono && (state.peak[0] != state.peak[1] || state.smoothed[0] != state.smoothed[1]);
    kernels->reduce (peaksDb, curveGainsDb, thresholds, numSamples, coefficients, mono, separate, state, reductionLeft,
                     reductionRight);
    return separate;
}
