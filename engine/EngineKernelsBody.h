// The engine's loops, written once over vectors of KORVANE_KERNEL_WIDTH doubles and included by one source
// file per instruction set, which defines KORVANE_KERNEL_WIDTH, KORVANE_KERNEL_FMA and
// KORVANE_KERNEL_NAMESPACE first. Everything here has internal linkage or lives in that namespace, and only
// builtins are used, so that no function compiled for a wider set can stand in for another set's copy.

#include "EngineKernels.h"

#include <cstdint>

namespace EngineKernels
{
namespace KORVANE_KERNEL_NAMESPACE
{
namespace
{
constexpr int width = KORVANE_KERNEL_WIDTH;

typedef double Doubles __attribute__ ((vector_size (width * sizeof (double))));
typedef std::int64_t Ints __attribute__ ((vector_size (width * sizeof (double))));
typedef std::uint64_t Bits __attribute__ ((vector_size (width * sizeof (double)))); // wraps where Ints may not
typedef float Floats __attribute__ ((vector_size (width * sizeof (float))));

constexpr double infinity = __builtin_inf();
constexpr double smallestNormal = 0x1p-1022;
constexpr double decibelsPerNeper = 8.6858896380650365530;  // 20 / ln 10
constexpr double nepersPerDecibel = 0.11512925464970228420; // ln 10 / 20

inline double mulAdd (double a, double b, double c) noexcept
{
#if KORVANE_KERNEL_FMA
    return __builtin_fma (a, b, c);
#else
    return a * b + c;
#endif
}

inline Doubles splat (double value) noexcept
{
    return Doubles {} + value;
}

inline Doubles asDoubles (Ints bits) noexcept
{
    return (Doubles) bits;
}

inline Ints asInts (Doubles values) noexcept
{
    return (Ints) values;
}

inline Bits asBits (Doubles values) noexcept
{
    return (Bits) values;
}

inline Doubles fromBits (Bits bits) noexcept
{
    return (Doubles) bits;
}

inline Doubles select (Ints mask, Doubles whenSet, Doubles otherwise) noexcept
{
    return mask ? whenSet : otherwise;
}

inline Doubles absolute (Doubles values) noexcept
{
    return asDoubles (asInts (values) & 0x7fffffffffffffffLL);
}

// Loads and stores of whole vectors, or of the first count lanes with the rest zero.
inline Doubles load (const double* source, int count) noexcept
{
    Doubles values {};
    __builtin_memcpy (&values, source, (unsigned long) count * sizeof (double));
    return values;
}

inline void store (double* destination, Doubles values, int count) noexcept
{
    __builtin_memcpy (destination, &values, (unsigned long) count * sizeof (double));
}

// Single-precision samples, widened exactly on the way in and rounded to the nearest float on the way out.
inline Doubles load (const float* source, int count) noexcept
{
    Floats values {};
    __builtin_memcpy (&values, source, (unsigned long) count * sizeof (float));
    return __builtin_convertvector(values, Doubles);
}

inline void store (float* destination, Doubles values, int count) noexcept
{
    const auto rounded = __builtin_convertvector(values, Floats);
    __builtin_memcpy (destination, &rounded, (unsigned long) count * sizeof (float));
}

template <typename Body>
inline void forEachVector (int numSamples, Body&& body) noexcept
{
    int i = 0;

    for (; i + width <= numSamples; i += width)
        body (i, width);

    if (i < numSamples)
        body (i, numSamples - i);
}

/** The value where it is a normal number, else 0. */
inline Doubles flushNonNormal (Doubles values) noexcept
{
    const auto magnitude = absolute (values);
    return select ((magnitude >= smallestNormal) & (magnitude <= __DBL_MAX__), values, splat (0.0));
}

/** Natural logarithm of non-negative values, subnormals included: 0 gives -inf; inf and NaN give NaN.
    The reduction to [sqrt(1/2), sqrt(2)) and the polynomial in s = f / (2 + f) of the classic free libm, within
    1 ulp. */
inline Doubles naturalLog (Doubles x) noexcept
{
    const auto subnormal = x < smallestNormal;
    const auto scaled = select (subnormal, x * 0x1p54, x);

    // Moves the exponent's boundary to sqrt(2), so that the mantissa m lies in [sqrt(1/2), sqrt(2)).
    const auto bits = asBits (scaled) + (std::uint64_t) 0x95f6200000000ULL;
    const auto exponent = fromBits ((bits >> 52) | 0x4330000000000000ULL) - (0x1p52 + 1023.0);
    const auto k = exponent - select (subnormal, splat (54.0), splat (0.0));
    const auto m = fromBits ((bits & 0xfffffffffffffULL) + 0x3fe6a09e00000000ULL);

    const auto f = m - 1.0;
    const auto s = f / (2.0 + f);
    const auto z = s * s;
    const auto w = z * z;
    const auto t1 = w * (3.999999999940941908e-01 + w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const auto t2 =
        z
        * (6.666666666666735130e-01
           + w * (2.857142874366239149e-01 + w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const auto r = t1 + t2;
    const auto halfSquare = 0.5 * f * f;
    const auto ln2High = 6.93147180369123816490e-01;
    const auto ln2Low = 1.90821492927058770002e-10;
    const auto result = k * ln2High - ((halfSquare - (s * (halfSquare + r) + k * ln2Low)) - f);

    // A level of +inf would hold the detector until the next all-zero pair; a NaN gives way to the next sample.
    const auto ordinary = (x > 0.0) & (x < infinity);
    return select (ordinary, result, select (x == 0.0, splat (-infinity), splat (__builtin_nan (""))));
}

/** e^x to within about 1 ulp, subnormal results included; NaN stays NaN. */
inline Doubles exponential (Doubles argument) noexcept
{
    // A NaN is set aside, so that the integer steps below see numbers only.
    const auto isNumber = argument == argument;
    auto x = select (isNumber, argument, splat (0.0));
    x = select (x < -746.0, splat (-746.0), x);
    x = select (x > 709.8, splat (709.8), x);

    const auto shifter = 0x1.8p52;
    const auto shifted = x * 1.44269504088896338700 + shifter;
    const auto kd = shifted - shifter;
    const auto k = asInts (shifted) - asInts (splat (shifter));
    const auto r = (x - kd * 6.93147180369123816490e-01) - kd * 1.90821492927058770002e-10;

    // Taylor series to degree 13: |r| <= ln2 / 2 leaves a truncation below 1e-17.
    auto p = splat (1.0 / 6227020800.0);
    const double coefficients[] = { 1.0 / 479001600.0,
                                    1.0 / 39916800.0,
                                    1.0 / 3628800.0,
                                    1.0 / 362880.0,
                                    1.0 / 40320.0,
                                    1.0 / 5040.0,
                                    1.0 / 720.0,
                                    1.0 / 120.0,
                                    1.0 / 24.0,
                                    1.0 / 6.0,
                                    0.5,
                                    1.0,
                                    1.0 };

    for (auto c : coefficients)
        p = p * r + c;

    // 2^k in two factors, so that results near the bottom of the range come out subnormal instead of wrong.
    const auto k1 = k >> 1;
    const auto k2 = k - k1;
    return select (isNumber, p * asDoubles ((k1 + 1023) << 52) * asDoubles ((k2 + 1023) << 52), argument);
}

template <typename Sample>
void peakLevels (const Sample* left, const Sample* right, int numSamples, double offsetDb, RunBuffers& run)
{
    forEachVector (numSamples,
                   [&] (int i, int count)
                   {
                       const auto l = absolute (load (left + i, count));
                       const auto r = absolute (load (right + i, count));
                       // The larger of the two, a NaN ignored: NaN only when both are.
                       const auto larger = select (r > l, r, l);
                       const auto peak = select (larger == larger, larger, r);
                       store (run.peaksDb + i, naturalLog (peak) * decibelsPerNeper + offsetDb, width);
                   });
}

void classify (RunBuffers& run, int numSamples)
{
    // The segment is the count of lower edges that the level does not lie below: all of them for NaN.
    constexpr double edges[] = { -60.0, -30.0, -27.0, -24.0, -21.0, -18.0, -15.0, -12.0, -9.0, -6.0, -3.0 };

    forEachVector (numSamples,
                   [&] (int i, int count)
                   {
                       const auto level = load (run.levelsDb + i, count);
                       Ints segment {};

                       for (auto edge : edges)
                           segment -= ~(level < edge);

                       __builtin_memcpy (run.segments + i, &segment, sizeof segment);
                   });
}

void shapeKnee (RunBuffers& run, int numSamples, const ReductionCoefficients& coefficients, bool mono,
                ReductionState& state)
{
    constexpr double kneeWidth = 1.01;
    constexpr double slope = 1.0 / 100.0 - 1.0; // 1 / ratio - 1, ratio 100
    alignas (64) double curveOut[maxRunLength + 8];
    alignas (64) std::int64_t mayRise[maxRunLength];
    double lastKnee = 0.0;

    // Static curve, with the level x, the instantaneous peak after the curve gain, against the threshold T.
    forEachVector (numSamples,
                   [&] (int i, int count)
                   {
                       const auto level =
                           flushNonNormal (load (run.peaksDb + i, count) + load (run.curveGainsDb + i, count));
                       const auto threshold = load (run.thresholds + i, count);
                       const auto overshoot = level - threshold;
                       const auto twiceOvershoot = 2.0 * overshoot;
                       const auto twiceDistance = absolute (twiceOvershoot);
                       const auto fromKneeStart = overshoot + kneeWidth / 2.0;
                       const auto knee = level + slope * (fromKneeStart * fromKneeStart) * (1.0 / (2.0 * kneeWidth));
                       const auto above = flushNonNormal (threshold + overshoot * 0.01);
                       const auto insideKnee = twiceDistance <= kneeWidth;
                       const auto y = select (twiceOvershoot < -kneeWidth, level,
                                              select (insideKnee, flushNonNormal (knee), above));

                       store (curveOut + 1 + i, y, width);
                       store (run.targets + i, level - y, width);
                       const Ints rise = insideKnee & (twiceDistance <= 1.8);
                       __builtin_memcpy (mayRise + i, &rise, sizeof rise);

                       if (i + count == numSamples)
                           lastKnee = knee[count - 1];
                   });

    // A rising level inside the knee is smoothed with twice the attack time, for that sample only. Before
    // the run, either channel's last output counts.
    const auto* previous = state.previousCurveOut;
    curveOut[0] = (mono || previous[0] < previous[1]) ? previous[0] : previous[1];

    forEachVector (
        numSamples,
        [&] (int i, int count)
        {
            Ints rise;
            __builtin_memcpy (&rise, mayRise + i, sizeof rise);
            const auto rising = rise & (load (curveOut + 1 + i, count) >= load (curveOut + i, count));
            store (run.attack + i, select (rising, splat (coefficients.risingAttack), splat (coefficients.attack)),
                   width);
            store (run.attackShares + i,
                   select (rising, splat (1.0 - coefficients.risingAttack), splat (1.0 - coefficients.attack)), width);
            store (run.releaseShares + i, (1.0 - coefficients.release) * load (run.targets + i, count), width);
        });

    if (numSamples > 0)
    {
        state.previousCurveOut[0] = curveOut[numSamples];
        state.previousCurveOut[1] = mono ? lastKnee : curveOut[numSamples];
    }
}

// The recurrences, one step each.
inline double detectorStep (double levelDb, double peakDb, double coefficient, double complement) noexcept
{
    // Falls toward the peak with the coefficient, rises to it at once. A NaN level gives way to the peak; a
    // NaN peak stays.
    const auto falling = mulAdd (coefficient, levelDb, complement * peakDb);
    return falling > peakDb ? falling : peakDb;
}

inline double curveStep (double gainDb, double weightedTarget, double coefficient) noexcept
{
    return mulAdd (coefficient, gainDb, weightedTarget);
}

inline void reductionStep (double& held, double& smoothed, double target, double releaseShare, double release,
                           double attack, double attackShare) noexcept
{
    // Peak hold: rises to the target at once, decays toward it with the release time. Then the attack smoother.
    const auto decayed = mulAdd (release, held, releaseShare);
    held = decayed > target ? decayed : target;
    smoothed = mulAdd (attack, smoothed, attackShare * held);
}

inline double flushed (double value) noexcept
{
    const auto magnitude = value < 0.0 ? -value : value;
    return (magnitude >= smallestNormal && magnitude <= __DBL_MAX__) ? value : 0.0;
}

/** 0 in place of a subnormal; everything else, infinities and NaN included, as it is. */
inline double withoutSubnormal (double value) noexcept
{
    const auto magnitude = value < 0.0 ? -value : value;
    return (magnitude > 0.0 && magnitude < smallestNormal) ? 0.0 : value;
}

void runChains (const DetectorChain& detector, const CurveChain& curve, const ReductionChain& reduction)
{
    auto level = detector.numSamples > 0 ? *detector.levelDb : 0.0;
    const auto levelCoefficient = detector.coefficient;
    const auto levelComplement = 1.0 - levelCoefficient;
    const auto* peaks = detector.numSamples > 0 ? detector.run->peaksDb : nullptr;
    auto* levels = detector.numSamples > 0 ? detector.run->levelsDb : nullptr;

    auto gain = curve.numSamples > 0 ? *curve.gainDb : 0.0;
    const auto gainCoefficient = curve.coefficient;
    const auto* segments = curve.numSamples > 0 ? curve.run->segments : nullptr;
    auto* thresholds = curve.numSamples > 0 ? curve.run->thresholds : nullptr;
    auto* gains = curve.numSamples > 0 ? curve.run->curveGainsDb : nullptr;

    auto* state = reduction.state;
    const bool reducing = reduction.numSamples > 0;
    const bool twoChains = reducing && ! reduction.mono && reduction.separateChannels;
    double held[2] = { reducing ? state->peak[0] : 0.0, reducing ? state->peak[1] : 0.0 };
    double smoothed[2] = { reducing ? state->smoothed[0] : 0.0, reducing ? state->smoothed[1] : 0.0 };
    auto* run = reduction.run;

    const auto longest = detector.numSamples > curve.numSamples ? detector.numSamples : curve.numSamples;
    const auto numSteps = longest > reduction.numSamples ? longest : reduction.numSamples;

    for (int i = 0; i < numSteps; ++i)
    {
        if (i < detector.numSamples)
        {
            level = detectorStep (level, peaks[i], levelCoefficient, levelComplement);
            levels[i] = level;
        }

        if (i < curve.numSamples)
        {
            const auto segment = segments[i];
            thresholds[i] = curve.segments->thresholds[segment];
            gain = curveStep (gain, curve.segments->weightedTargets[segment], gainCoefficient);
            gains[i] = gain;
        }

        if (i < reduction.numSamples)
        {
            reductionStep (held[0], smoothed[0], run->targets[i], run->releaseShares[i], reduction.release,
                           run->attack[i], run->attackShares[i]);
            run->reductions[0][i] = smoothed[0];

            if (twoChains)
            {
                reductionStep (held[1], smoothed[1], run->targets[i], run->releaseShares[i], reduction.release,
                               run->attack[i], run->attackShares[i]);
                run->reductions[1][i] = smoothed[1];
            }
        }
    }

    // Stored without subnormals: the curve gain decays towards 0 dB wherever the target is 0 (silence among
    // them), as the detector does on a steady 0 dB peak, and would come to rest on a subnormal, on which every
    // later step is many times slower.
    if (detector.numSamples > 0)
        *detector.levelDb = withoutSubnormal (level);

    if (curve.numSamples > 0)
        *curve.gainDb = withoutSubnormal (gain);

    if (reducing)
    {
        // Stored flushed: values that decay into the subnormals stop at 0.
        state->peak[0] = flushed (held[0]);
        state->smoothed[0] = flushed (smoothed[0]);

        if (reduction.mono)
        {
            state->peak[1] = 0.0;
            state->smoothed[1] = 0.0;
        }
        else
        {
            state->peak[1] = twoChains ? flushed (held[1]) : state->peak[0];
            state->smoothed[1] = twoChains ? flushed (smoothed[1]) : state->smoothed[0];
        }
    }
}

template <typename Sample>
void applyGains (const Sample* left, const Sample* right, const RunBuffers& run, bool separateChannels, int numSamples,
                 double offsetDb, Sample* leftOut, Sample* rightOut)
{
    // The stage never amplifies: a reduction below 0 dB counts as none.
    const auto gainOf = [offsetDb] (Doubles curveDb, Doubles reductionDb)
    {
        const auto reduction = select (reductionDb > 0.0, reductionDb, splat (0.0));
        return exponential ((offsetDb + curveDb - reduction) * nepersPerDecibel);
    };

    forEachVector (numSamples,
                   [&] (int i, int count)
                   {
                       const auto curveDb = load (run.curveGainsDb + i, count);
                       const auto gainLeft = gainOf (curveDb, load (run.reductions[0] + i, count));
                       store (leftOut + i, load (left + i, count) * gainLeft, count);

                       if (right != nullptr)
                       {
                           const auto gainRight =
                               separateChannels ? gainOf (curveDb, load (run.reductions[1] + i, count)) : gainLeft;
                           store (rightOut + i, load (right + i, count) * gainRight, count);
                       }
                   });
}
} // namespace

extern const Table table;
const Table table { peakLevels<double>, peakLevels<float>,  classify,         shapeKnee,
                    runChains,          applyGains<double>, applyGains<float> };
} // namespace KORVANE_KERNEL_NAMESPACE
} // namespace EngineKernels
