#pragma once

#include "EngineKernels.h"

/**
    Input gain and level detection: the peak of each sample pair in dB after the input gain, and a
    detector that rises to it at once and falls toward it with a 3 ms time constant, in dB.
*/
class LevelDetector
{
public:
    explicit LevelDetector (const EngineKernels::Table& kernels) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Each pair's peak, 20 log10 max(|l|, |r|) + inputGainDb, into the run's peaks. */
    void measure (const double* left, const double* right, int numSamples, double inputGainDb,
                  EngineKernels::RunBuffers& run) const noexcept;
    void measure (const float* left, const float* right, int numSamples, double inputGainDb,
                  EngineKernels::RunBuffers& run) const noexcept;

    /** The detector over the run's peaks, into its levels. */
    EngineKernels::DetectorChain chainFor (EngineKernels::RunBuffers& run, int numSamples) noexcept;

    double getLevelDb() const noexcept { return levelDb; }

private:
    const EngineKernels::Table* kernels;
    double coefficient = 0.0;
    double levelDb = 0.0;
};
