#pragma once

#include "EngineKernels.h"

/**
    The curve gain: the detected level picks one of twelve segments; segment k (1..10) belongs to pin k and
    gives a target gain that brings the segment's upper edge, -33 + 3k dB, onto the pin's level. The gain
    follows the target, in dB, with the Shape time constant. The segment also gives the gain stage its
    threshold: the active pin's level.
*/
class CurveFollower
{
public:
    static constexpr int numPins = 10;

    /** What a run's controls make of the curve: each segment's threshold and target, and the Shape coefficient. */
    struct Settings
    {
        EngineKernels::SegmentTable segments;
        double coefficient = 0.0;
    };

    explicit CurveFollower (const EngineKernels::Table& kernels) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    Settings settingsFor (const double* pinLevelsDb, double shapeMs) noexcept;

    /** The segment of each detected level of the run. */
    void classify (EngineKernels::RunBuffers& run, int numSamples) const noexcept;

    /** The thresholds and the curve gain over the run's segments. */
    EngineKernels::CurveChain chainFor (EngineKernels::RunBuffers& run, int numSamples,
                                        const Settings& settings) noexcept;

    double getGainDb() const noexcept { return gainDb; }

private:
    const EngineKernels::Table* kernels;
    double sampleRate = 0.0;
    double coefficientKey = 0.0; // sample rate times Shape time, for which coefficient holds
    double coefficient = 0.0;
    double gainDb = 0.0;
};
