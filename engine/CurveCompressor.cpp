#include "CurveCompressor.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
std::uint64_t bitsOf (double value) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// The segments' lower edges, and a NaN that every level counts as not lying below, to make the count even.
alignas (16) constexpr double segmentThresholds[] = { -60.0, -30.0, -27.0, -24.0,
                                                      -21.0, -18.0, -15.0, -12.0,
                                                      -9.0,  -6.0,  -3.0,  std::numeric_limits<double>::quiet_NaN() };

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

CurveCompressor::CurveCompressor() noexcept
    : ln10 (std::log (10.0))
{
}

double CurveCompressor::decibelsToGain (MemoisedExp& memo, double db) const noexcept
{
    // The key is the level itself; the argument is only worked out on a miss.
    const auto bits = bitsOf (db);

    if (bits != memo.keyBits)
    {
        memo.keyBits = bits;
        memo.value = std::exp (db / 20.0 * ln10);
    }

    return memo.value;
}

double CurveCompressor::timeCoefficient (MemoisedExp& memo, double sampleRateTimesMs) noexcept
{
    const auto bits = bitsOf (sampleRateTimesMs);

    if (bits != memo.keyBits)
    {
        memo.keyBits = bits;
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
#if defined(__SSE2__)
    const auto level = _mm_set1_pd (levelDb);
    auto count = _mm_setzero_si128();

    for (int k = 0; k < 12; k += 2) // a true comparison is all ones, that is -1
        count = _mm_sub_epi64 (count, _mm_castpd_si128 (_mm_cmpnlt_pd (level, _mm_load_pd (segmentThresholds + k))));

    const auto total = _mm_cvtsi128_si64 (count) + _mm_cvtsi128_si64 (_mm_unpackhi_epi64 (count, count));
    return (int) total - 1;
#else
    int segment = 0;

    for (int k = 0; k < 11; ++k)
        segment += (levelDb < segmentThresholds[k]) ? 0 : 1;

    return segment;
#endif
}

int CurveCompressor::currentSegment() const noexcept
{
    const auto segment = segmentForLevel (meterLevelDb);
    return segment > 10 ? 10 : segment;
}

void CurveCompressor::processSample (double left, double right, double* leftOut, double* rightOut, double sampleRate,
                                     double input, double shape, double attack, double release, double output,
                                     double pin1, double pin2, double pin3, double pin4, double pin5, double pin6,
                                     double pin7, double pin8, double pin9, double pin10, bool mono) noexcept
{
    const Controls controls { input,   shape,  attack,
                              release, output, { pin1, pin2, pin3, pin4, pin5, pin6, pin7, pin8, pin9, pin10 } };
    int segment = 0;
    processRun (&left, &right, leftOut, rightOut, 1, sampleRate, &controls, mono, &segment);
}

void CurveCompressor::processSamples (double* left, double* right, int numSamples, double sampleRate,
                                      const Controls* controls, bool mono, int* segments) noexcept
{
    for (int start = 0; start < numSamples; start += maxRunLength)
    {
        const auto count = numSamples - start < maxRunLength ? numSamples - start : maxRunLength;
        processRun (left + start, right + start, left + start, right + start, count, sampleRate, controls + start, mono,
                    segments + start);
    }
}

void CurveCompressor::processRun (const double* leftIn, const double* rightIn, double* leftOut, double* rightOut,
                                  int numSamples, double sampleRate, const Controls* controls, bool mono,
                                  int* segments) noexcept
{
    // The logarithms and exponentials cost most, and none of them lies on the path that carries state
    // from one sample to the next: that path is a few multiplies and adds. So the run is worked in
    // stages, each over all its samples, and the library calls of neighbouring samples overlap in the
    // processor instead of waiting for one another. Every value is still computed per sample, by the
    // same expression in the same order; the carried state stays in locals for the run.
    double leftSignal[maxRunLength], rightSignal[maxRunLength], levels[maxRunLength], curveGains[maxRunLength],
        thresholds[maxRunLength], reductions[maxRunLength][2];

    // Input gain and the peak of each sample pair, in dB.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto inGain = decibelsToGain (inputGainMemo, controls[i].input * 40.0 - 20.0);
        leftSignal[i] = leftIn[i] * inGain;
        rightSignal[i] = rightIn[i] * inGain;
        levels[i] = larger (std::fabs (leftSignal[i]), std::fabs (rightSignal[i]));
    }

    for (int i = 0; i < numSamples; ++i)
        levels[i] = 20.0 * std::log10 (levels[i]);

    // Detector, active segment and curve gain in dB, sample after sample.
    auto detector = detectorLevelDb;
    auto curveGain = curveGainDb;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto& c = controls[i];
        const auto peak = levels[i];
        const auto detectorCoeff = timeCoefficient (detectorCoeffMemo, sampleRate * 3.0);
        detector = larger ((1.0 - detectorCoeff) * peak + detectorCoeff * detector, peak);

        const auto segment = segmentForLevel (detector);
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
        curveGain = (1.0 - shapeCoeff) * targetGain + shapeCoeff * curveGain;
        curveGains[i] = curveGain; // in dB here, as a factor after the next stage
        thresholds[i] = threshold;
    }

    detectorLevelDb = detector;
    meterLevelDb = detector;
    curveGainDb = curveGain;

    // Curve gain, and the instantaneous peak that it leaves, in dB.
    for (int i = 0; i < numSamples; ++i)
        curveGains[i] = decibelsToGain (curveGainMemo, curveGains[i]);

    for (int i = 0; i < numSamples; ++i)
    {
        leftSignal[i] *= curveGains[i];
        rightSignal[i] *= curveGains[i];
        levels[i] = larger (std::fabs (leftSignal[i]), std::fabs (rightSignal[i]));
    }

    for (int i = 0; i < numSamples; ++i)
        levels[i] = 20.0 * std::log10 (levels[i]);

    // Gain reduction of the dynamics stage, sample after sample.
    auto state = loadReductionState();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto attackMs = controls[i].attack * 100.0 + 0.001;
        const auto releaseMs = controls[i].release * 300.0 + 15.0;
        stepReduction (state, sampleRate, thresholds[i], 100.0, attackMs, releaseMs, 1.0, levels[i], mono,
                       reductions[i]);
    }

    storeReductionState (state);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto outGain = decibelsToGain (outputGainMemo, controls[i].output * 40.0 - 20.0);
        applyReduction (leftSignal[i], rightSignal[i], leftOut + i, rightOut + i, 1.0, outGain, 100.0, reductions[i],
                        mono);
    }
}

void CurveCompressor::applyDynamicsStage (double left, double right, double* leftOut, double* rightOut,
                                          double sampleRate, double inputGain, double outputGain, double threshold,
                                          double ratio, double attackMs, double releaseMs, double knee, double linkMode,
                                          double level, bool mono) noexcept
{
    // Both channels see the same level and threshold, so their targets are equal and linking them (mode
    // 2 gives both the larger) changes nothing.
    static_cast<void> (linkMode);
    double reduction[2] {};
    auto state = loadReductionState();
    stepReduction (state, sampleRate, threshold, ratio, attackMs, releaseMs, knee, level, mono, reduction);
    storeReductionState (state);
    applyReduction (left, right, leftOut, rightOut, inputGain, outputGain, ratio, reduction, mono);
}

CurveCompressor::ReductionState CurveCompressor::loadReductionState() const noexcept
{
    // The stored reductions are flushed before use. A step stores them flushed (or 0), so flushing
    // them again before the next step would change nothing: it is done once, here.
    return { { flushNonNormal (peakReduction[0]), flushNonNormal (peakReduction[1]) },
             { flushNonNormal (smoothedReduction[0]), flushNonNormal (smoothedReduction[1]) },
             { previousCurveOut[0], previousCurveOut[1] },
             lastAttackMs,
             lastReleaseMs,
             attackCoeff,
             releaseCoeff,
             lastSampleRate };
}

void CurveCompressor::storeReductionState (const ReductionState& state) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        peakReduction[ch] = state.peak[ch];
        smoothedReduction[ch] = state.smoothed[ch];
        previousCurveOut[ch] = state.previousOut[ch];
    }

    lastAttackMs = state.lastAttackMs;
    lastReleaseMs = state.lastReleaseMs;
    attackCoeff = state.attackCoeff;
    releaseCoeff = state.releaseCoeff;
    lastSampleRate = state.lastSampleRate;
}

inline void CurveCompressor::stepReduction (ReductionState& state, double sampleRate, double threshold, double ratio,
                                            double attackMs, double releaseMs, double knee, double level, bool mono,
                                            double* smoothed) noexcept
{
    const bool sampleRateChanged = sampleRate != state.lastSampleRate;
    state.lastSampleRate = sampleRate;

    auto attackCoefficient = (attackMs == state.lastAttackMs && ! sampleRateChanged)
                                 ? state.attackCoeff
                                 : std::exp (-1000.0 / (sampleRate * attackMs));
    state.attackCoeff = attackCoefficient;
    state.lastAttackMs = attackMs;

    const auto releaseCoefficient = (releaseMs == state.lastReleaseMs && ! sampleRateChanged)
                                        ? state.releaseCoeff
                                        : std::exp (-1000.0 / (sampleRate * releaseMs));
    state.releaseCoeff = releaseCoefficient;
    state.lastReleaseMs = releaseMs;

    const auto kneeWidth = knee + 0.01;

    threshold = flushNonNormal (threshold);
    level = flushNonNormal (level);

    const auto overshoot = level - threshold;
    const auto kneeCurve =
        level
        + (1.0 / ratio - 1.0) * ((overshoot + kneeWidth / 2.0) * (overshoot + kneeWidth / 2.0)) / (2.0 * kneeWidth);

    // Both channels see the same level and threshold, so they share one static-curve output and target.
    double curveOut;
    bool mayRise = false;

    if (2.0 * overshoot < -kneeWidth)
    {
        curveOut = level;
    }
    else if (2.0 * std::fabs (overshoot) <= kneeWidth)
    {
        curveOut = flushNonNormal (kneeCurve);
        mayRise = 2.0 * std::fabs (overshoot) <= 1.8;
    }
    else
    {
        curveOut = flushNonNormal (threshold + overshoot / ratio);
    }

    // A rising level inside the knee is smoothed with twice the attack time, for this sample only.
    const bool rising = mayRise && (curveOut >= state.previousOut[0] || (! mono && curveOut >= state.previousOut[1]));

    if (rising)
        attackCoefficient = timeCoefficient (risingAttackMemo, 2.0 * attackMs * sampleRate);

    const auto target = level - curveOut;

    // Flushed states are normal or +0, so equal values are equal bits: then the right channel's results
    // are the left's.
    const bool sameStates = ! mono && state.peak[0] == state.peak[1] && state.smoothed[0] == state.smoothed[1];
    const int channelsToCompute = (mono || sameStates) ? 1 : 2;

    for (int ch = 0; ch < channelsToCompute; ++ch)
    {
        auto held = larger (target, (1.0 - releaseCoefficient) * target + releaseCoefficient * state.peak[ch]);
        auto smooth = attackCoefficient * state.smoothed[ch] + (1.0 - attackCoefficient) * held;
        held = flushNonNormal (held);
        smooth = flushNonNormal (smooth);

        state.peak[ch] = held;
        state.smoothed[ch] = smooth;
        state.previousOut[ch] = curveOut;
        smoothed[ch] = smooth;
    }

    if (mono)
    {
        state.peak[1] = 0.0;
        state.smoothed[1] = 0.0;
        state.previousOut[1] = kneeCurve;
    }
    else if (sameStates)
    {
        state.peak[1] = state.peak[0];
        state.smoothed[1] = state.smoothed[0];
        state.previousOut[1] = curveOut;
        smoothed[1] = smoothed[0];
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
