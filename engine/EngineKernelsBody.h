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

/** Natural logarithm of non-negative values, subnormals included: 0 gives -inf, inf gives inf, NaN stays NaN.
    The reduction to [sqrt(1/2), sqrt(2)) and the polynomial in s = f / (2 + f) of the classic free libm, within
    1 ulp. */
inline Doubles naturalLog (Doubles x) noexcept
{
    const auto subnormal = x < smallestNormal;
    const auto scaled = select (subnormal, x * 0x1p54, x);

    // Moves the exponent's boundary to sqrt(2), so that the mantissa m lies in [sqrt(1/2), sqrt(2)).
    const auto bits = asInts (scaled) + (std::int64_t) 0x95f6200000000LL;
    const auto exponent = asDoubles ((bits >> 52) | 0x4330000000000000LL) - (0x1p52 + 1023.0);
    const auto k = exponent - select (subnormal, splat (54.0), splat (0.0));
    const auto m = asDoubles ((bits & 0xfffffffffffffLL) + 0x3fe6a09e00000000LL);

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

    const auto ordinary = (x > 0.0) & (x < infinity);
    return select (ordinary, result, select (x == 0.0, splat (-infinity), x));
}

/** e^x to within about 1 ulp, subnormal results included; NaN stays NaN. */
inline Doubles exponential (Doubles x) noexcept
{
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
    return p * asDoubles ((k1 + 1023) << 52) * asDoubles ((k2 + 1023) << 52);
}

void peakLevels (const double* left, const double* right, int numSamples, double offsetDb, double* levelsDb)
{
    forEachVector (numSamples,
                   [&] (int i, int count)
                   {
                       const auto l = absolute (load (left + i, count));
                       const auto r = absolute (load (right + i, count));
                       // The larger of the two, a NaN ignored: NaN only when both are.
                       const auto larger = select (r > l, r, l);
                       const auto peak = select (larger == larger, larger, r);
                       store (levelsDb + i, naturalLog (peak) * decibelsPerNeper + offsetDb, count);
                   });
}

double detect (const double* peaksDb, int numSamples, double coefficient, double state, double* levelsDb)
{
    const auto complement = 1.0 - coefficient;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto peak = peaksDb[i];
        const auto falling = mulAdd (coefficient, state, complement * peak);
        // The larger of the two: a NaN state gives way to the peak, a NaN peak stays.
        state = falling > peak ? falling : peak;
        levelsDb[i] = state;
    }

    return state;
}

double followCurve (const double* levelsDb, int numSamples, const SegmentTable& segments, double coefficient,
                    double gainDb, double* thresholds, double* gainsDb)
{
    // The segment is the count of lower edges that the level does not lie below: all of them for NaN.
    constexpr double edges[] = { -60.0, -30.0, -27.0, -24.0, -21.0, -18.0, -15.0, -12.0, -9.0, -6.0, -3.0 };
    alignas (64) std::int64_t segmentOf[maxRunLength + width];

    forEachVector (numSamples,
                   [&] (int i, int count)
                   {
                       const auto level = load (levelsDb + i, count);
                       Ints segment {};

                       for (auto edge : edges)
                           segment -= ~(level < edge);

                       __builtin_memcpy (segmentOf + i, &segment, sizeof segment);
                   });

    for (int i = 0; i < numSamples; ++i)
    {
        const auto segment = segmentOf[i];
        thresholds[i] = segments.thresholds[segment];
        gainDb = mulAdd (coefficient, gainDb, segments.weightedTargets[segment]);
        gainsDb[i] = gainDb;
    }

    return gainDb;
}

void reduce (const double* peaksDb, const double* gainsDb, const double* thresholds, int numSamples,
             const ReductionCoefficients& coefficients, bool mono, bool separateChannels, ReductionState& state,
             double* reductionLeft, double* reductionRight)
{
    constexpr double kneeWidth = 1.01;
    constexpr double slope = 1.0 / 100.0 - 1.0; // 1 / ratio - 1, ratio 100

    // Static curve output y, with the one before the run at index 0; the reduction target; the attack
    // coefficient of each sample and its complement; the release's share of each target.
    alignas (64) double curveOut[maxRunLength + width + 1];
    alignas (64) double kneeCurve[maxRunLength + width];
    alignas (64) double targets[maxRunLength + width];
    alignas (64) std::int64_t mayRise[maxRunLength + width];
    alignas (64) double attack[maxRunLength + width];
    alignas (64) double attackComplement[maxRunLength + width];
    alignas (64) double releaseShare[maxRunLength + width];

    forEachVector (numSamples,
                   [&] (int i, int count)
                   {
                       const auto level = flushNonNormal (load (peaksDb + i, count) + load (gainsDb + i, count));
                       const auto threshold = load (thresholds + i, count);
                       const auto overshoot = level - threshold;
                       const auto twiceOvershoot = 2.0 * overshoot;
                       const auto twiceDistance = absolute (twiceOvershoot);
                       const auto fromKneeStart = overshoot + kneeWidth / 2.0;
                       const auto knee = level + slope * (fromKneeStart * fromKneeStart) * (1.0 / (2.0 * kneeWidth));
                       const auto above = flushNonNormal (threshold + overshoot * 0.01);
                       const auto insideKnee = twiceDistance <= kneeWidth;
                       const auto y = select (twiceOvershoot < -kneeWidth, level,
                                              select (insideKnee, flushNonNormal (knee), above));

                       store (curveOut + 1 + i, y, count);
                       store (kneeCurve + i, knee, count);
                       store (targets + i, level - y, count);
                       const Ints rise = insideKnee & (twiceDistance <= 1.8);
                       __builtin_memcpy (mayRise + i, &rise, sizeof rise);
                   });

    // A rising level inside the knee is smoothed with twice the attack time, for that sample only. Before
    // the run, either channel's last output counts.
    curveOut[0] = mono ? state.previousCurveOut[0]
                       : (state.previousCurveOut[0] < state.previousCurveOut[1] ? state.previousCurveOut[0]
                                                                                : state.previousCurveOut[1]);
    const auto releaseComplement = 1.0 - coefficients.release;

    forEachVector (
        numSamples,
        [&] (int i, int count)
        {
            Ints rise;
            __builtin_memcpy (&rise, mayRise + i, sizeof rise);
            const auto y = load (curveOut + 1 + i, count);
            const auto previous = load (curveOut + i, count);
            const auto rising = rise & (y >= previous);
            store (attack + i, select (rising, splat (coefficients.risingAttack), splat (coefficients.attack)), width);
            store (attackComplement + i,
                   select (rising, splat (1.0 - coefficients.risingAttack), splat (1.0 - coefficients.attack)), width);
            store (releaseShare + i, releaseComplement * load (targets + i, count), width);
        });

    // Peak hold with the release time, then the attack smoother, sample after sample.
    const auto release = coefficients.release;
    const int channels = (! mono && separateChannels) ? 2 : 1;
    double* const reductions[2] = { reductionLeft, reductionRight };

    for (int ch = 0; ch < channels; ++ch)
    {
        auto held = state.peak[ch];
        auto smoothed = state.smoothed[ch];
        auto* out = reductions[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto target = targets[i];
            const auto decayed = mulAdd (release, held, releaseShare[i]);
            held = decayed > target ? decayed : target;
            smoothed = mulAdd (attack[i], smoothed, attackComplement[i] * held);
            out[i] = smoothed;
        }

        // Stored flushed: values that decay into the subnormals stop at 0.
        state.peak[ch] = (held >= smallestNormal && held <= __DBL_MAX__) ? held : 0.0;
        state.smoothed[ch] = (smoothed >= smallestNormal && smoothed <= __DBL_MAX__) ? smoothed : 0.0;
    }

    if (numSamples > 0)
    {
        const auto last = curveOut[numSamples];
        state.previousCurveOut[0] = last;

        if (mono)
        {
            state.peak[1] = 0.0;
            state.smoothed[1] = 0.0;
            state.previousCurveOut[1] = kneeCurve[numSamples - 1];
        }
        else
        {
            state.previousCurveOut[1] = last;

            if (channels == 1)
            {
                state.peak[1] = state.peak[0];
                state.smoothed[1] = state.smoothed[0];
            }
        }
    }
}

void applyGains (const double* left, const double* right, const double* gainsDb, const double* reductionLeft,
                 const double* reductionRight, int numSamples, double offsetDb, double* leftOut, double* rightOut)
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
                       const auto curveDb = load (gainsDb + i, count);
                       const auto gainLeft = gainOf (curveDb, load (reductionLeft + i, count));
                       store (leftOut + i, load (left + i, count) * gainLeft, count);

                       if (right != nullptr)
                       {
                           const auto gainRight = reductionRight == reductionLeft
                                                      ? gainLeft
                                                      : gainOf (curveDb, load (reductionRight + i, count));
                           store (rightOut + i, load (right + i, count) * gainRight, count);
                       }
                   });
}
} // namespace

extern const Table table;
const Table table { peakLevels, detect, followCurve, reduce, applyGains };
} // namespace KORVANE_KERNEL_NAMESPACE
} // namespace EngineKernels
