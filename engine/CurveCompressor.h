#pragma once

#include <cstdint>

/**
    The per-sample signal path: input gain, a peak detector in dB, a curve gain that follows the
    target of the active pin segment, and a soft-knee gain stage limiting the output to the active
    pin's level. Double precision throughout; no allocation, no lock, no system call.

    Used by one audio thread only.
*/
class CurveCompressor
{
public:
    static constexpr int numPins = 10;

    /** The normalised values (0..1) of the fifteen float parameters for one sample. */
    struct Controls
    {
        double input = 0.0;
        double shape = 0.0;
        double attack = 0.0;
        double release = 0.0;
        double output = 0.0;
        double pins[numPins] {};
    };

    /** The samples that processSamples works through together; a longer call goes in runs of this length. */
    static constexpr int maxRunLength = 64;

    CurveCompressor() noexcept;

    void processSample (double left, double right, double* leftOut, double* rightOut, double sampleRate, double input,
                        double shape, double attack, double release, double output, double pin1, double pin2,
                        double pin3, double pin4, double pin5, double pin6, double pin7, double pin8, double pin9,
                        double pin10, bool mono) noexcept;

    /** Processes numSamples samples in place, with the controls of sample i in controls[i], exactly as
        that many calls of processSample would, and stores currentSegment() as it stands after sample i
        in segments[i]. In mono, right must be left; only left is written.
    */
    void processSamples (double* left, double* right, int numSamples, double sampleRate, const Controls* controls,
                         bool mono, int* segments) noexcept;

    /** Segment of the meter level, 0..10 (a level of -6 dB or more, or NaN, gives 10). */
    int currentSegment() const noexcept;

    /** Segment 0..11 of a level in dB; NaN gives 11. */
    static int segmentForLevel (double levelDb) noexcept;

    static double pinToDecibels (double pinValue) noexcept;

    void applyDynamicsStage (double left, double right, double* leftOut, double* rightOut, double sampleRate,
                             double inputGain, double outputGain, double threshold, double ratio, double attackMs,
                             double releaseMs, double knee, double linkMode, double level, bool mono) noexcept;

    /** The value when it is a normal number; 0 for zero, subnormals, infinities and NaN. */
    static double flushNonNormal (double value) noexcept;

    double smoothedReduction[2] {};
    double peakReduction[2] {};
    double previousCurveOut[2] {};
    double detectorLevelDb = 0.0;
    double meterLevelDb = 0.0;
    double curveGainDb = 0.0;
    double lastAttackMs = 0.0;
    double lastReleaseMs = 0.0;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double lastSampleRate = 0.0;

private:
    // exp() of an argument, kept with the exact bits of the value it was computed from, so that a
    // hit returns exactly what the computation would give. The first key is a signalling NaN, which
    // no key matches: keys are results of arithmetic, whose NaNs are quiet, or negated reductions,
    // which are never NaN.
    struct MemoisedExp
    {
        std::uint64_t keyBits = 0x7ff0000000000001u;
        double value = 0.0;
    };

    double decibelsToGain (MemoisedExp& memo, double db) const noexcept;
    static double timeCoefficient (MemoisedExp& memo, double sampleRateTimesMs) noexcept;

    void processRun (const double* leftIn, const double* rightIn, double* leftOut, double* rightOut, int numSamples,
                     double sampleRate, const Controls* controls, bool mono, int* segments) noexcept;

    // The dynamics stage's state, held in locals while a run is worked.
    struct ReductionState
    {
        double peak[2];
        double smoothed[2];
        double previousOut[2];
        double lastAttackMs, lastReleaseMs, attackCoeff, releaseCoeff, lastSampleRate;
    };

    ReductionState loadReductionState() const noexcept;
    void storeReductionState (const ReductionState& state) noexcept;
    void stepReduction (ReductionState& state, double sampleRate, double threshold, double ratio, double attackMs,
                        double releaseMs, double knee, double level, bool mono, double* smoothed) noexcept;
    void applyReduction (double left, double right, double* leftOut, double* rightOut, double inputGain,
                         double outputGain, double ratio, const double* smoothed, bool mono) noexcept;

    double ln10 = 0.0;
    MemoisedExp inputGainMemo, outputGainMemo, curveGainMemo, detectorCoeffMemo, shapeCoeffMemo, risingAttackMemo,
        reductionGainMemo;
};
