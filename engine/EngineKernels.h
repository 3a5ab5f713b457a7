#pragma once

/**
    The engine's loops over runs of samples, compiled once for each instruction set: SSE2 (every x86-64
    processor), AVX2 with FMA, and AVX-512. The widest one the processor supports is chosen once, at
    start-up; every path computes the same formulas, to within a few units in the last place.

    Every function takes runs of at most maxRunLength samples. Vector loops work through whole vectors
    and a zero-padded last one, so a sample's result never depends on where a run starts or ends.
*/
#include <cstdint>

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

/** The arrays of one run as it passes through the stages. */
struct RunBuffers
{
    alignas (64) double peaksDb[maxRunLength];        // instantaneous peak of each pair after the input gain
    alignas (64) double levelsDb[maxRunLength];       // the detector
    alignas (64) std::int64_t segments[maxRunLength]; // segment 0..11 of the detected level
    alignas (64) double thresholds[maxRunLength];     // the gain stage's threshold, the active pin's level
    alignas (64) double curveGainsDb[maxRunLength];   // the curve gain
    alignas (64) double targets[maxRunLength];        // the gain stage's reduction target, x - y
    alignas (64) double releaseShares[maxRunLength];  // (1 - release coefficient) * target
    alignas (64) double attack[maxRunLength];         // the attack coefficient of each sample
    alignas (64) double attackShares[maxRunLength];   // its complement
    alignas (64) double reductions[2][maxRunLength];  // the smoothed reduction of each channel
};

// The three recurrences, each over its own run: the detector, the curve gain, and the gain stage's peak
// hold and smoother. They are independent of one another, so runs at different stages are worked in one
// loop and their latencies overlap. A chain with no samples is left out.
struct DetectorChain
{
    RunBuffers* run = nullptr;
    int numSamples = 0;
    double coefficient = 0.0;
    double* levelDb = nullptr;
};

struct CurveChain
{
    RunBuffers* run = nullptr;
    int numSamples = 0;
    const SegmentTable* segments = nullptr;
    double coefficient = 0.0;
    double* gainDb = nullptr;
};

struct ReductionChain
{
    RunBuffers* run = nullptr;
    int numSamples = 0;
    double release = 0.0;
    bool mono = false;
    bool separateChannels = false; // the right channel's states differ from the left's
    ReductionState* state = nullptr;
};

struct Table
{
    /** 20 log10 of the larger magnitude of each sample pair (a NaN ignored), plus offsetDb, into peaksDb; NaN for
        a pair with an infinite sample, which has no level. */
    void (*peakLevels) (const double* left, const double* right, int numSamples, double offsetDb, RunBuffers& run);
    void (*peakLevelsOfFloats) (const float* left, const float* right, int numSamples, double offsetDb,
                                RunBuffers& run);

    /** The segment of each detected level. */
    void (*classify) (RunBuffers& run, int numSamples);

    /** The soft knee's static curve for each sample: reduction targets and attack coefficients; updates the
        previous curve outputs. */
    void (*shapeKnee) (RunBuffers& run, int numSamples, const ReductionCoefficients& coefficients, bool mono,
                       ReductionState& state);

    void (*runChains) (const DetectorChain& detector, const CurveChain& curve, const ReductionChain& reduction);

    /** out = in * 10^((offsetDb + curve gain - reduction) / 20) for each channel; right may be null (mono). */
    void (*applyGains) (const double* left, const double* right, const RunBuffers& run, bool separateChannels,
                        int numSamples, double offsetDb, double* leftOut, double* rightOut);

    /** The same for single-precision samples, worked in double precision and rounded to float at the end. */
    void (*applyGainsToFloats) (const float* left, const float* right, const RunBuffers& run, bool separateChannels,
                                int numSamples, double offsetDb, float* leftOut, float* rightOut);
};

/** The kernels for one instruction set; that set must be supported (see isSupported). */
const Table& kernelsFor (InstructionSet set) noexcept;

bool isSupported (InstructionSet set) noexcept;

/** The widest set this processor supports, found once. */
InstructionSet widestSupported() noexcept;

const char* nameOf (InstructionSet set) noexcept;
} // namespace EngineKernels
