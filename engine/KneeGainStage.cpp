/*
 * Wraps the shapeKnee kernel and the reduction chain around the ReductionState they carry from run
 * to run. shape must run before the chain from chainFor, since it fills the targets, attack and
 * share buffers the chain reads.
 */
#include "KneeGainStage.h"

#include <cmath>

KneeGainStage::KneeGainStage (const EngineKernels::Table& k) noexcept
    : kernels (&k)
{
}

void KneeGainStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Zeroed keys make the next coefficientsFor recompute for any nonzero time at the new rate.
    attackKey = releaseKey = 0.0;
}

void KneeGainStage::reset() noexcept
{
    state = {};
}

EngineKernels::ReductionCoefficients KneeGainStage::coefficientsFor (double attackMs, double releaseMs) noexcept
{
    if (attackMs != attackKey)
    {
        attackKey = attackMs;
        // At 48000 Hz and 10 ms this gives exp(-1/480), about 0.99792.
        coefficients.attack = std::exp (-1000.0 / (sampleRate * attackMs));
        // Twice the attack time, so the coefficient lies closer to 1 and the smoother moves more
        // slowly.
        coefficients.risingAttack = std::exp (-1000.0 / (2.0 * attackMs * sampleRate));
    }

    if (releaseMs != releaseKey)
    {
        releaseKey = releaseMs;
        coefficients.release = std::exp (-1000.0 / (sampleRate * releaseMs));
    }

    return coefficients;
}

void KneeGainStage::shape (EngineKernels::RunBuffers& run, int numSamples,
                           const EngineKernels::ReductionCoefficients& runCoefficients, bool mono) noexcept
{
    kernels->shapeKnee (run, numSamples, runCoefficients, mono, state);
}

EngineKernels::ReductionChain KneeGainStage::chainFor (EngineKernels::RunBuffers& run, int numSamples,
                                                       const EngineKernels::ReductionCoefficients& runCoefficients,
                                                       bool mono) noexcept
{
    // Equal states stay equal: both channels get the same targets.
    const bool separate = ! mono && (state.peak[0] != state.peak[1] || state.smoothed[0] != state.smoothed[1]);
    // When separate is false, runChains runs one chain and copies its state to the right channel.
    return { &run, numSamples, runCoefficients.release, mono, separate, &state };
}
