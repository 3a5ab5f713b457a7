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

// fmax, inline: the larger of two numbers, a NaN ignored. Equal zeros give the second, as the C
// library's fmax does here, so that every result keeps its bits.
inline double larger (double a, double b) noexcept
{
    if (a != a)
        return b != b ? a + b : b;

    if (b != b)
        return a;

    return a > b ? a : b;
}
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
    // The thresholds rise, so the first one that the level lies below is the count of those it does not
    // lie below (all eleven for NaN). Counting needs no branch.
    int segment = 0;

    for (auto threshold : segmentThresholds)
        segment += (levelDb < threshold) ? 0 : 1;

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
    const Controls controls { input, shape, attack, release, output,
                              { pin1, pin2, pin3, pin4, pin5, pin6, pin7, pin8, pin9, pin10 } };
    int segment = 0;
    processRun (&left, &right, leftOut, rightOut, 1, sampleRate, &controls, mono, &segment);
}

void CurveCompressor::processSamples (double* left, double* right, int numSamples, double sampleRate,
                                      const Controls* controls, bool mono, int* segments) noexcept
{
    processRun (left, right, left, right, numSamples, sampleRate, controls, mono, segments);
}

void CurveCompressor::processRun (const double* leftIn, const double* rightIn, double* leftOut, double* rightOut,
                                  int numSamples, double sampleRate, const Controls* controls, bool mono,
                                  int* segments) noexcept
{
    // The logarithms and exponentials cost most, and none of them lies on the path that carries state
    // from one sample to the next: that path is a few multiplies and adds. So the run is worked in
    // stages, each over all its samples, and the independent calls of neighbouring samples overlap in
    // the processor instead of waiting for one another. Every value is still computed per sample, by
    // the same expression in the same order.
    double leftSignal[maxRunLength], rightSignal[maxRunLength], levels[maxRunLength], curveGains[maxRunLength],
        thresholds[maxRunLength], reductions[maxRunLength][2];

    // Input gain and the peak of each sample pair, in dB.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto inGain = decibelsToGain (inputGainMemo, controls[i].input * 40.0 - 20.0);
        leftSignal[i] = leftIn[i] * inGain;
        rightSignal[i] = rightIn[i] * inGain;
        levels[i] = 20.0 * std::log10 (larger (std::fabs (leftSignal[i]), std::fabs (rightSignal[i])));
    }

    // Detector, active segment and curve gain in dB, sample after sample.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto& c = controls[i];
        const auto peak = levels[i];
        const auto detectorCoeff = timeCoefficient (detectorCoeffMemo, sampleRate * 3.0);
        const auto envelope = larger ((1.0 - detectorCoeff) * peak + detectorCoeff * detectorLevelDb, peak);
        detectorLevelDb = envelope;
        meterLevelDb = envelope;

        const auto segment = segmentForLevel (envelope);
        segments[i] = segment > 10 ? 10 : segment;
        double threshold = 0.0;
        double targetGain = 0.0;

        if (segment >= 1 && segment <= numPins)
        {
            threshold = pinToDecibels (c.pins[segment - 1]);
            // Brings the segment's upper edge, -33 + 3k dB, onto the pin's level.
            targetGain = threshold + (33.0 - 3.0 * segment);
        }
        else if (segment > numPins)
        {
            const auto lastPin = pinToDecibels (c.pins[numPins - 1]);
            threshold = lastPin > -4.0 ? 0.0 : lastPin;
        }

        const auto shapeMs = (1.0 - c.shape) * 70.0 + 15.0;
        const auto shapeCoeff = timeCoefficient (shapeCoeffMemo, sampleRate * shapeMs);
        curveGainDb = (1.0 - shapeCoeff) * targetGain + shapeCoeff * curveGainDb;
        curveGains[i] = curveGainDb;
        thresholds[i] = threshold;
    }

    // Curve gain, and the instantaneous peak that it leaves, in dB.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto curveGain = decibelsToGain (curveGainMemo, curveGains[i]);
        leftSignal[i] *= curveGain;
        rightSignal[i] *= curveGain;
        levels[i] = 20.0 * std::log10 (larger (std::fabs (leftSignal[i]), std::fabs (rightSignal[i])));
    }

    // Gain reduction of the dynamics stage, sample after sample.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto attackMs = controls[i].attack * 100.0 + 0.001;
        const auto releaseMs = controls[i].release * 300.0 + 15.0;
        updateReduction (sampleRate, thresholds[i], 100.0, attackMs, releaseMs, 1.0, 2.0, levels[i], mono,
                         reductions[i]);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto outGain = decibelsToGain (outputGainMemo, controls[i].output * 40.0 - 20.0);
        applyReduction (leftSignal[i], rightSignal[i], leftOut + i, rightOut + i, 1.0, outGain, 100.0, reductions[i],
                        mono);
    }
}

void CurveCompressor::applyDynamicsStage (double left, double right, double* leftOut, double* rightOut,
                                          double sampleRate, double inputGain, double outputGain, double threshold,
                                          double ratio, double attackMs, double releaseMs, double knee,
                                          double linkMode, double level, bool mono) noexcept
{
    double reduction[2] {};
    updateReduction (sampleRate, threshold, ratio, attackMs, releaseMs, knee, linkMode, level, mono, reduction);
    applyReduction (left, right, leftOut, rightOut, inputGain, outputGain, ratio, reduction, mono);
}

void CurveCompressor::updateReduction (double sampleRate, double threshold, double ratio, double attackMs,
                                       double releaseMs, double knee, double linkMode, double level, bool mono,
                                       double* smoothed) noexcept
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
        targets[0] = targets[1] = larger (targets[0], targets[1]);

    for (int ch = 0; ch < 2; ++ch)
    {
        peakReduction[ch] = flushNonNormal (peakReduction[ch]);
        smoothedReduction[ch] = flushNonNormal (smoothedReduction[ch]);
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto target = targets[ch];
        auto held = larger (target, (1.0 - releaseCoefficient) * target + releaseCoefficient * peakReduction[ch]);
        auto smooth = attackCoefficient * smoothedReduction[ch] + (1.0 - attackCoefficient) * held;
        held = flushNonNormal (held);
        smooth = flushNonNormal (smooth);

        peakReduction[ch] = held;
        smoothedReduction[ch] = smooth;
        previousCurveOut[ch] = curveOut[ch];
        smoothed[ch] = smooth;
    }

    if (mono)
    {
        peakReduction[1] = 0.0;
        smoothedReduction[1] = 0.0;
        previousCurveOut[1] = kneeCurve;
    }
}

void CurveCompressor::applyReduction (double left, double right, double* leftOut, double* rightOut, double inputGain,
                                      double outputGain, double ratio, const double* smoothed, bool mono) noexcept
{
    const double inputs[2] = { left * inputGain, mono ? 0.0 : right * inputGain };
    double* const destinations[2] = { leftOut, rightOut };
    const int numChannels = mono ? 1 : 2;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto gain = decibelsToGain (reductionGainMemo, -smoothed[ch]);

        // The stage never amplifies.
        if (! (gain < 1.0 || ratio < 1.0))
            gain = 1.0;

        *destinations[ch] = outputGain * gain * inputs[ch];
    }
}
