/*
 * Turns a run's pin levels and Shape time into a segment table and a one-pole coefficient, and
 * hands the kernels the curve gain state they update; classify and chainFor only forward to the
 * kernel table.
 */
#include "CurveFollower.h"

#include <cmath>

CurveFollower::CurveFollower (const EngineKernels::Table& k) noexcept
    : kernels (&k)
{
}

void CurveFollower::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
}

void CurveFollower::reset() noexcept
{
    gainDb = 0.0;
}

CurveFollower::Settings CurveFollower::settingsFor (const double* pinLevelsDb, double shapeMs) noexcept
{
    const auto key = sampleRate * shapeMs;

    // exp is recomputed only when rate times Shape time changes: at 48000 Hz and 85, the key is
    // 4,080,000 and the coefficient is exp(-1000 / 4,080,000), about 0.99975.
    if (key != coefficientKey)
    {
        coefficientKey = key;
        coefficient = std::exp (-1000.0 / key);
    }

    // Segment 0 lies below -60 dB, segment 11 from -3 dB up: no curve gain there. From -3 dB up the
    // threshold is pin 10's level, or 0 dB once that level is above -4 dB.
    Settings settings;
    settings.coefficient = coefficient;
    auto& table = settings.segments;
    const auto lastPin = pinLevelsDb[numPins - 1];
    table.thresholds[numPins + 1] = (lastPin > -4.0 || ! std::isnormal (lastPin)) ? 0.0 : lastPin;

    for (int k = 1; k <= numPins; ++k)
    {
        const auto pin = pinLevelsDb[k - 1];
        table.thresholds[k] = std::isnormal (pin) ? pin : 0.0;
        // Pin 5 at -12 dB: its segment's upper edge is -18 dB, so the target is -12 + 18 = 6 dB,
        // weighted by 1 - coefficient.
        table.weightedTargets[k] = (1.0 - coefficient) * (pin + (33.0 - 3.0 * k));
    }

    return settings;
}

void CurveFollower::classify (EngineKernels::RunBuffers& run, int numSamples) const noexcept
{
    kernels->classify (run, numSamples);
}

EngineKernels::CurveChain CurveFollower::chainFor (EngineKernels::RunBuffers& run, int numSamples,
                                                   const Settings& settings) noexcept
{
    return { &run, numSamples, &settings.segments, settings.coefficient, &gainDb };
}
