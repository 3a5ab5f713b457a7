#include "CurveCompressor.h"

#include <cmath>

CurveCompressor::CurveCompressor (EngineKernels::InstructionSet set) noexcept
    : instructionSet (set)
    , kernels (&EngineKernels::kernelsFor (set))
    , detector (*kernels)
    , curve (*kernels)
    , gainStage (*kernels)
{
}

double CurveCompressor::flushNonNormal (double value) noexcept
{
    return std::isnormal (value) ? value : 0.0;
}

double CurveCompressor::pinToDecibels (double pinValue) noexcept
{
    return pinValue * 27.0 - 30.0;
}

int CurveCompressor::segmentForLevel (double levelDb) noexcept
{
    // The first edge that the level lies below; NaN lies below none.
    constexpr double edges[] = { -60.0, -30.0, -27.0, -24.0, -21.0, -18.0, -15.0, -12.0, -9.0, -6.0, -3.0 };
    int segment = 0;

    for (auto edge : edges)
        segment += (levelDb < edge) ? 0 : 1;

    return segment;
}

int CurveCompressor::currentSegment() const noexcept
{
    const auto segment = segmentForLevel (detector.getLevelDb());
    return segment > 10 ? 10 : segment;
}

double CurveCompressor::levelOf (double magnitude) const noexcept
{
    double level = 0.0;
    kernels->peakLevels (&magnitude, &magnitude, 1, 0.0, &level);
    return level;
}

void CurveCompressor::process (double* left, double* right, int numSamples, double newSampleRate,
                               const Controls& controls, bool mono) noexcept
{
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        detector.prepare (sampleRate);
        curve.prepare (sampleRate);
        gainStage.prepare (sampleRate);
    }

    for (int start = 0; start < numSamples; start += maxRunLength)
    {
        const auto count = numSamples - start < maxRunLength ? numSamples - start : maxRunLength;
        processRun (left + start, mono ? left + start : right + start, count, controls, mono);
    }
}

void CurveCompressor::processRun (double* left, double* right, int numSamples, const Controls& controls,
                                  bool mono) noexcept
{
    double peaks[maxRunLength], levels[maxRunLength], thresholds[maxRunLength], curveGains[maxRunLength],
        reductionLeft[maxRunLength], reductionRight[maxRunLength], pinLevels[numPins];

    const auto inputDb = controls.input * 40.0 - 20.0;
    const auto outputDb = controls.output * 40.0 - 20.0;
    const auto shapeMs = (1.0 - controls.shape) * 70.0 + 15.0;
    const auto attackMs = controls.attack * 100.0 + 0.001;
    const auto releaseMs = controls.release * 300.0 + 15.0;

    for (int k = 0; k < numPins; ++k)
        pinLevels[k] = pinToDecibels (controls.pins[k]);

    detector.process (left, right, numSamples, inputDb, peaks, levels);
    curve.process (levels, numSamples, pinLevels, shapeMs, thresholds, curveGains);
    const bool separate = gainStage.process (peaks, curveGains, thresholds, numSamples, attackMs, releaseMs, mono,
                                             reductionLeft, reductionRight);

    // Input gain, curve gain, the stage's reduction and output gain, in one factor per sample.
    kernels->applyGains (left, mono ? nullptr : right, curveGains, reductionLeft,
                         separate ? reductionRight : reductionLeft, numSamples, inputDb + outputDb, left,
                         mono ? nullptr : right);
}
