#pragma once

#include "EngineKernels.h"

/**
    The dynamics stage: a feed-forward soft-knee compressor in dB with ratio 100 and a knee 1.01 dB wide,
    fed with the instantaneous peak after the curve gain and the active pin's level as threshold. Its
    reduction passes a peak hold with the release time and a smoother with the attack time (twice the
    attack time while a level inside the knee rises). Both channels see the same level and threshold.
*/
class KneeGainStage
{
public:
    explicit KneeGainStage (const EngineKernels::Table& kernels) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    EngineKernels::ReductionCoefficients coefficientsFor (double attackMs, double releaseMs) noexcept;

    /** The static curve over the run: each sample's reduction target and attack coefficient. */
    void shape (EngineKernels::RunBuffers& run, int numSamples,
                const EngineKernels::ReductionCoefficients& coefficients, bool mono) noexcept;

    /** The peak hold and the smoother over the run, into its reductions. The right channel gets reductions of
        its own only while its states differ from the left's (see ReductionChain::separateChannels). */
    EngineKernels::ReductionChain chainFor (EngineKernels::RunBuffers& run, int numSamples,
                                            const EngineKernels::ReductionCoefficients& coefficients,
                                            bool mono) noexcept;

    double getPeakReduction (int channel) const noexcept { return state.peak[channel]; }
    double getSmoothedReduction (int channel) const noexcept { return state.smoothed[channel]; }
    double getPreviousCurveOut (int channel) const noexcept { return state.previousCurveOut[channel]; }

private:
    const EngineKernels::Table* kernels;
    EngineKernels::ReductionState state;
    EngineKernels::ReductionCoefficients coefficients;
    double sampleRate = 0.0;
    double attackKey = 0.0, releaseKey = 0.0; // the times for which the coefficients hold
};
