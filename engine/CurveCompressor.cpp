#include "CurveCompressor.h"

#include <cmath>
#include <cstring>

namespace
{
std::uint64_t bitsOf (double value) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

constexpr double segmentThresholds[] = { -60.0, -30.0, -27.0, -24.0, -21.0, -18.0, -15.0, -12.0, -9.0, -6.0, -3.0 };
} // namespace

CurveCompressor::CurveCompressor() noexcept : ln10 (std::log (10.0)) {}

double CurveCompressor::decibelsToGain (MemoisedExp& memo, double db) const noexcept
{
    // The key is the level itself; the argument is only worked out on a miss.
    const auto bits = bitsOf (db);

    if (bits != memo.keyBits || ! memo.valid)
    {
        memo.keyBits = bits;
        memo.valid = true;
        memo.value = std::exp (db / 20.0 * ln10);
    }

    return memo.value;
}

double CurveCompressor::timeCoefficient (MemoisedExp& memo, double sampleRateTimesMs) noexcept
{
    const auto bits = bitsOf (sampleRateTimesMs);

    if (bits != memo.keyBits || ! memo.valid)
    {
        memo.keyBits = bits;
        memo.valid = true;
        memo.value = std::exp (-1000.0 / sampleRateTimesMs);
    }

    return memo.value;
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
    int segment = 0;

    for (auto threshold : segmentThresholds)
    {
        if (levelDb < threshold)
            return segment;

        ++segment;
    }

    return segment;
}

int CurveCompressor::currentSegment() const noexcept
{
    const auto segment = segmentForLevel (meterLevelDb);
    return segment > 10 ? 10 : segment;
}

void CurveCompressor::processSample (double left, double right, double* leftOut, double* rightOut, double sampleRate,
                                     double input, double shape, double attack, double release, double output,
                                     double pin1, double pin2, double pin3, double pin4, double pin5,
                                     double pin6, double pin7, double pin8, double pin9, double pin10,
                                     bool mono) noexcept
{
    const auto inGain = decibelsToGain (inputGainMemo, input * 40.0 - 20.0);
    const auto outGain = decibelsToGain (outputGainMemo, output * 40.0 - 20.0);

    const auto shapeMs = (1.0 - shape) * 70.0 + 15.0;
    const auto attackMs = attack * 100.0 + 0.001;
    const auto releaseMs = release * 300.0 + 15.0;

    const auto leftIn = left * inGain;
    const auto rightIn = right * inGain;

    const auto peak = 20.0 * std::log10 (std::fmax (std::fabs (leftIn), std::fabs (rightIn)));

    const auto detectorCoeff = timeCoefficient (detectorCoeffMemo, sampleRate * 3.0);
    const auto envelope = std::fmax ((1.0 - detectorCoeff) * peak + detectorCoeff * detectorLevelDb, peak);
    detectorLevelDb = envelope;
    meterLevelDb = envelope;

    const double pins[numPins] = { pin1, pin2, pin3, pin4, pin5, pin6, pin7, pin8, pin9, pin10 };
    const auto segment = segmentForLevel (envelope);
    double threshold = 0.0;
    double targetGain = 0.0;

    if (segment >= 1 && segment <= numPins)
    {
        threshold = pinToDecibels (pins[segment - 1]);
        // Brings the segment's upper edge, -33 + 3k dB, onto the pin's level.
        targetGain = threshold + (33.0 - 3.0 * segment);
    }
    else if (segment > numPins)
    {
        const auto lastPin = pinToDecibels (pin10);
        threshold = lastPin > -4.0 ? 0.0 : lastPin;
    }

    const auto shapeCoeff = timeCoefficient (shapeCoeffMemo, sampleRate * shapeMs);
    curveGainDb = (1.0 - shapeCoeff) * targetGain + shapeCoeff * curveGainDb;
    const auto curveGain = decibelsToGain (curveGainMemo, curveGainDb);

    const auto leftCurved = leftIn * curveGain;
    const auto rightCurved = rightIn * curveGain;
    const auto level = 20.0 * std::log10 (std::fmax (std::fabs (leftCurved), std::fabs (rightCurved)));

    applyDynamicsStage (leftCurved, rightCurved, leftOut, rightOut, sampleRate, 1.0, outGain, threshold, 100.0,
                        attackMs, releaseMs, 1.0, 2.0, level, mono);
}

void CurveCompressor::applyDynamicsStage (double left, double right, double* leftOut, double* rightOut,
                                          double sampleRate, double inputGain, double outputGain, double threshold,
                                          double ratio, double attackMs, double releaseMs, double knee,
                                          double linkMode, double level, bool mono) noexcept
{
    const bool sampleRateChanged = sampleRate != lastSampleRate;
    lastSampleRate = sampleRate;

    auto attackCoefficient = (attackMs == lastAttackMs && ! sampleRateChanged)
                                 ? attackCoeff
                                 : std::exp (-1000.0 / (sampleRate * attackMs));
    attackCoeff = attackCoefficient;
    lastAttackMs = attackMs;

    const auto releaseCoefficient = (releaseMs == lastReleaseMs && ! sampleRateChanged)
                                        ? releaseCoeff
                                        : std::exp (-1000.0 / (sampleRate * releaseMs));
    releaseCoeff = releaseCoefficient;
    lastReleaseMs = releaseMs;

    const auto kneeWidth = knee + 0.01;
    const int numChannels = mono ? 1 : 2;
    const double inputs[2] = { left * inputGain, mono ? 0.0 : right * inputGain };

    threshold = flushNonNormal (threshold);
    level = flushNonNormal (level);

    const auto overshoot = level - threshold;
    const auto kneeCurve = level + (1.0 / ratio - 1.0) * ((overshoot + kneeWidth / 2.0) * (overshoot + kneeWidth / 2.0))
                                       / (2.0 * kneeWidth);

    double curveOut[2] {};
    bool rising = false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (2.0 * overshoot < -kneeWidth)
        {
            curveOut[ch] = level;
        }
        else if (2.0 * std::fabs (overshoot) <= kneeWidth)
        {
            curveOut[ch] = flushNonNormal (kneeCurve);

            if (2.0 * std::fabs (overshoot) <= 1.8 && curveOut[ch] >= previousCurveOut[ch])
                rising = true;
        }
        else
        {
            curveOut[ch] = flushNonNormal (threshold + overshoot / ratio);
        }
    }

    // A rising level inside the knee is smoothed with twice the attack time, for this sample only.
    if (rising)
        attackCoefficient = timeCoefficient (risingAttackMemo, 2.0 * attackMs * sampleRate);

    double targets[2] = { level - curveOut[0], level - curveOut[1] };

    if (! mono && linkMode == 2.0)
        targets[0] = targets[1] = std::fmax (targets[0], targets[1]);

    for (int ch = 0; ch < 2; ++ch)
    {
        peakReduction[ch] = flushNonNormal (peakReduction[ch]);
        smoothedReduction[ch] = flushNonNormal (smoothedReduction[ch]);
    }

    double* const destinations[2] = { leftOut, rightOut };

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto target = targets[ch];
        auto held = std::fmax (target, (1.0 - releaseCoefficient) * target + releaseCoefficient * peakReduction[ch]);
        auto smoothed = attackCoefficient * smoothedReduction[ch] + (1.0 - attackCoefficient) * held;
        held = flushNonNormal (held);
        smoothed = flushNonNormal (smoothed);

        auto gain = decibelsToGain (reductionGainMemo, -smoothed);

        if (! (gain < 1.0 || ratio < 1.0))
            gain = 1.0;

        *destinations[ch] = outputGain * gain * inputs[ch];

        peakReduction[ch] = held;
        smoothedReduction[ch] = smoothed;
        previousCurveOut[ch] = curveOut[ch];
    }

    if (mono)
    {
        peakReduction[1] = 0.0;
        smoothedReduction[1] = 0.0;
        previousCurveOut[1] = kneeCurve;
    }
}
