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

    /** Smoothed reduction in dB per sample. Returns true when the right channel's states differ from the
        left's and it got reductions of its own in reductionRight; otherwise they are the left's. */
    bool process (const double* peaksDb, const double* curveGainsDb, const double* thresholds, int numSamples,
                  double attackMs, double releaseMs, bool mono, double* reductionLeft, double* reductionRight) noexcept;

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
