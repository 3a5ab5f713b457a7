#pragma once

/**
    The engine's loops over runs of samples, compiled once for each instruction set: SSE2 (every x86-64
    processor), AVX2 with FMA, and AVX-512. The widest one the processor supports is chosen once, at
    start-up; every path computes the same formulas, to within a few units in the last place.

    Every function takes runs of at most maxRunLength samples. Vector loops work through whole vectors
    and a zero-padded last one, so a sample's result never depends on where a run starts or ends.
*/
namespace EngineKernels
{
constexpr int maxRunLength = 64;

enum class InstructionSet
{
    sse2,
    avx2,
    avx512
};

/** The dynamics stage's state for both channels. */
struct ReductionState
{
    double peak[2] {};
    double smoothed[2] {};
    double previousCurveOut[2] {};
};

/** One-pole coefficients of the dynamics stage: attack, attack for a rising level (twice the time), release. */
struct ReductionCoefficients
{
    double attack = 0.0;
    double risingAttack = 0.0;
    double release = 0.0;
};

/** The static curve's threshold and the weighted target gain, (1 - shape coefficient) * Y, of each segment 0..11. */
struct SegmentTable
{
    double thresholds[12] {};
    double weightedTargets[12] {};
};

struct Table
{
    /** 20 log10 of the larger magnitude of each sample pair (a NaN ignored), plus offsetDb. */
    void (*peakLevels) (const double* left, const double* right, int numSamples, double offsetDb, double* levelsDb);

    /** The peak detector: rises at once, falls with the coefficient. Returns the new state. */
    double (*detect) (const double* peaksDb, int numSamples, double coefficient, double state, double* levelsDb);

    /** Segment of each level, its threshold, and the curve gain following the segment's target. Returns the new
        curve gain. */
    double (*followCurve) (const double* levelsDb, int numSamples, const SegmentTable& segments, double coefficient,
                           double gainDb, double* thresholds, double* gainsDb);

    /** The soft-knee gain stage's smoothed reduction in dB for each sample, from the instantaneous peak after the
        curve gain. With separateChannels the right channel has its own states and reductions. */
    void (*reduce) (const double* peaksDb, const double* gainsDb, const double* thresholds, int numSamples,
                    const ReductionCoefficients& coefficients, bool mono, bool separateChannels, ReductionState& state,
                    double* reductionLeft, double* reductionRight);

    /** out = in * 10^((offsetDb + gainDb - reduction) / 20) for each channel; right may be null (mono). */
    void (*applyGains) (const double* left, const double* right, const double* gainsDb, const double* reductionLeft,
                        const double* reductionRight, int numSamples, double offsetDb, double* leftOut,
                        double* rightOut);
};

/** The kernels for one instruction set; that set must be supported (see isSupported). */
const Table& kernelsFor (InstructionSet set) noexcept;

bool isSupported (InstructionSet set) noexcept;

/** The widest set this processor supports, found once. */
InstructionSet widestSupported() noexcept;

const char* nameOf (InstructionSet set) noexcept;
} // namespace EngineKernels
