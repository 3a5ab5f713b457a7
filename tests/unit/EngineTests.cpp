/*
 * Checks CurveCompressor, the sample engine, on each instruction set its kernels support against
 * ReferenceEngine, a plain per-sample rewrite of the same formulas. A seeded programme of sixty
 * runs mixes sweeps, noise, silence, NaNs, infinities, subnormals, sample rates, mono and
 * parameter automation. Each sample is checked within the Deviation limits, and outputs must not
 * depend on how blocks are cut. Further tests measure the level and gain kernels against long
 * double, check that long silence leaves no subnormal state and that infinities recover like NaNs,
 * and compare segment choice at its edges. The non-parameterized tests check single behaviours
 * with worked numbers: detector timing, knee shape, silence, pin 10, attack, mono and stereo
 * linking, segments and flushing.
 */
#include "CurveCompressor.h"
#include "KorvaneAudioProcessor.h"
#include "Levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Normalized control values from 0 to 1, as the plugin's parameters hold them; the defaults are
// used by most single-behaviour tests.
struct Settings
{
    // Mapped as the reference does: input 0.5 gives 0 dB, output 0.63 gives +5.2 dB, shape 0.64
    // gives (1 - 0.64) * 70 + 15 = 40.2 ms, release 0.1 gives 45 ms, attack 0 gives 0.001 ms.
    double input = 0.5, shape = 0.64, attack = 0.0, release = 0.1, output = 0.63;
    // Each pin sets a threshold of pin * 27 - 30 dB, so 0 gives -30 dB and 0.889 gives -5.997 dB;
    // pins 9 and 10 share a value.
    double pins[10] = { 0.0, 0.111, 0.222, 0.333, 0.444, 0.555, 0.667, 0.778, 0.889, 0.889 };
};

// The signal path written out plainly from its formulas, without any caching, so that every cached
// or reordered computation in the engine can be checked bit for bit against it.
struct ReferenceEngine
{
    // Per-channel state of the gain stage: held (peak) and smoothed reduction in dB, and the knee
    // curve's previous output for the rising test.
    double smoothedReduction[2] {}, peakReduction[2] {}, previousCurveOut[2] {};
    double detectorLevelDb = 0.0, meterLevelDb = 0.0, curveGainDb = 0.0;
    // Coefficients are cached with the times and rate they were made for, and remade only when one
    // of those changes.
    double lastAttackMs = 0.0, lastReleaseMs = 0.0, attackCoeff = 0.0, releaseCoeff = 0.0, lastSampleRate = 0.0;

    // Zero, subnormals, infinities and NaN all become 0; only normal numbers pass through.
    static double flush (double v) { return std::isnormal (v) ? v : 0.0; }

    static double ln10()
    {
        // volatile stops the compiler from folding log(10) into a constant, so the value comes
        // from the run-time library as stated.
        volatile double ten = 10.0; // evaluated at run time, by the library's log
        return std::log (ten);
    }

    // 10^(db / 20) computed as e^(db * ln 10 / 20); for example 20 dB gives 10.
    static double gainOf (double db) { return std::exp (db / 20.0 * ln10()); }

    // Index of the first edge the level lies below: -28 dB gives 2 because -28 < -27. Levels below
    // -60 dB give 0, and -3 dB or above gives 11, as does NaN, which fails every comparison.
    static int segmentOf (double level)
    {
        const double edges[] = { -60, -30, -27, -24, -21, -18, -15, -12, -9, -6, -3 };

        for (int k = 0; k < 11; ++k)
            if (level < edges[k])
                return k;

        return 11;
    }

    // One stereo pair per call: input gain, detector, curve gain from the segment, then the knee
    // compressor. In mono only the left output is written.
    void process (double left, double right, double* leftOut, double* rightOut, double sampleRate, const Settings& s,
                  bool mono)
    {
        // Input and output controls map 0 to 1 onto -20 to +20 dB.
        const double inGain = gainOf (s.input * 40.0 - 20.0);
        const double outGain = gainOf (s.output * 40.0 - 20.0);
        // The curve gain's smoothing time runs from 85 ms at shape 0 down to 15 ms at shape 1.
        const double shapeMs = (1.0 - s.shape) * 70.0 + 15.0;
        // The 0.001 ms floor keeps the attack time above zero, so the coefficient's division is
        // defined at attack 0.
        const double attackMs = s.attack * 100.0 + 0.001;
        // Release runs from 15 ms to 315 ms.
        const double releaseMs = s.release * 300.0 + 15.0;
        const double lin = left * inGain;
        const double rin = right * inGain;
        // A pair with an infinite sample has no level (NaN) at either point, so that it cannot hold the detector.
        const auto levelOf = [] (double a, double b)
        {
            // fmax ignores a NaN operand, so a NaN on one channel leaves the other channel's
            // level; both zero give -inf and both NaN give NaN.
            const auto level = 20.0 * std::log10 (std::fmax (std::fabs (a), std::fabs (b)));
            return level == INFINITY ? std::nan ("") : level;
        };
        const double peak = levelOf (lin, rin);
        // One-pole coefficient for a 3 ms fall of the detector.
        const double a = std::exp (-1000.0 / (sampleRate * 3.0));
        // A louder peak is taken at once; otherwise the level falls from its previous value. A NaN
        // previous value is dropped here, because fmax returns the new peak, so NaN lasts one
        // sample.
        const double env = std::fmax ((1.0 - a) * peak + a * detectorLevelDb, peak);
        detectorLevelDb = meterLevelDb = env;

        // Segment k (1 to 10) pulls the curve gain toward its pin's threshold plus this offset;
        // with pins[5] at 1.0, segment 6 has threshold -3 dB and target -3 + 15 = +12 dB.
        const double targetOffsets[] = { 30, 27, 24, 21, 18, 15, 12, 9, 6, 3 };
        const int seg = segmentOf (env);
        // Segment 0, below -60 dB, keeps threshold and target at 0 dB.
        double threshold = 0.0, target = 0.0;

        if (seg >= 1 && seg <= 10)
        {
            threshold = s.pins[seg - 1] * 27.0 - 30.0;
            target = threshold + targetOffsets[seg - 1];
        }
        else if (seg == 11)
        {
            // From -3 dB up there is no curve gain. Pin 10 sets the threshold unless it lies above
            // -4 dB, that is pin > 26 / 27, when the threshold becomes 0 dB.
            const double p10 = s.pins[9] * 27.0 - 30.0;
            threshold = p10 > -4.0 ? 0.0 : p10;
        }

        const double aS = std::exp (-1000.0 / (sampleRate * shapeMs));
        // The curve gain glides toward the target with the shape time constant, at every level
        // including silence.
        curveGainDb = (1.0 - aS) * target + aS * curveGainDb;
        const double g = gainOf (curveGainDb);
        const double l1 = lin * g;
        const double r1 = rin * g;
        const double level = levelOf (l1, r1);
        // The knee stage sees the curve-gained samples with unity input gain, ratio 100, knee 1 dB
        // and link mode 2.
        dynamics (l1, r1, leftOut, rightOut, sampleRate, 1.0, outGain, threshold, 100.0, attackMs, releaseMs, 1.0, 2.0,
                  level, mono);
    }

    void dynamics (double left, double right, double* leftOut, double* rightOut, double sampleRate, double inputGain,
                   double outputGain, double t, double r, double attackMs, double releaseMs, double knee, double link,
                   double x, bool mono)
    {
        // A changed sample rate forces both coefficients to be recomputed even when the times are
        // unchanged.
        const bool srChanged = sampleRate != lastSampleRate;
        lastSampleRate = sampleRate;
        double aA =
            (attackMs == lastAttackMs && ! srChanged) ? attackCoeff : std::exp (-1000.0 / (sampleRate * attackMs));
        attackCoeff = aA;
        lastAttackMs = attackMs;
        const double aR =
            (releaseMs == lastReleaseMs && ! srChanged) ? releaseCoeff : std::exp (-1000.0 / (sampleRate * releaseMs));
        releaseCoeff = aR;
        lastReleaseMs = releaseMs;

        // Knee width W is 1.01 dB.
        const double w = knee + 0.01;
        // In mono the second channel's input is zero and unused.
        const double in[2] = { left * inputGain, mono ? 0.0 : right * inputGain };
        t = flush (t);
        // Flushing the level turns the -inf of digital silence and a NaN level into 0 dB, which is
        // then compared with the threshold.
        x = flush (x);

        const int channels = mono ? 1 : 2;
        const double g = x - t;
        // The soft-knee curve: at g = W / 2 it gives x - 0.99 * W^2 / (2W) = x - 0.99 * 0.505,
        // meeting the ratio line there.
        const double kneeOut = x + (1.0 / r - 1.0) * ((g + w / 2.0) * (g + w / 2.0)) / (2.0 * w);
        double y[2] {};
        bool rising = false;

        for (int ch = 0; ch < channels; ++ch)
        {
            // Below the knee the curve passes x unchanged, inside it the quadratic applies, and
            // above it the line t + g / 100.
            if (2.0 * g < -w)
                y[ch] = x;
            else if (2.0 * std::fabs (g) <= w)
            {
                y[ch] = flush (kneeOut);
                // Near the knee's middle (|g| up to 0.9 dB) a curve output that has not fallen
                // since the last sample marks the reduction as rising.
                rising = rising || (2.0 * std::fabs (g) <= 1.8 && y[ch] >= previousCurveOut[ch]);
            }
            else
                y[ch] = flush (t + g / r);
        }

        // While rising, the attack coefficient uses twice the attack time, so the reduction
        // follows more slowly.
        if (rising)
            aA = std::exp (-1000.0 / (2.0 * attackMs * sampleRate));

        // Reduction in dB is x - y, never negative with ratio 100.
        double d[2] = { x - y[0], x - y[1] };

        // In linked stereo both channels take the larger reduction, so they always get the same
        // gain.
        if (! mono && link == 2.0)
            d[0] = d[1] = std::fmax (d[0], d[1]);

        for (int ch = 0; ch < 2; ++ch)
        {
            // Stored state is flushed before use each sample, so subnormals do not persist in it.
            peakReduction[ch] = flush (peakReduction[ch]);
            smoothedReduction[ch] = flush (smoothedReduction[ch]);
        }

        double* const out[2] = { leftOut, rightOut };

        for (int ch = 0; ch < channels; ++ch)
        {
            // The held reduction rises at once to d and falls back with the release coefficient.
            double p = std::fmax (d[ch], (1.0 - aR) * d[ch] + aR * peakReduction[ch]);
            // The smoothed reduction follows the held one with the attack coefficient.
            double s = aA * smoothedReduction[ch] + (1.0 - aA) * p;
            p = flush (p);
            s = flush (s);
            double gain = std::exp (-s / 20.0 * ln10());

            // With a ratio of at least 1 the gain is capped at 1, and a NaN gain also becomes 1
            // because every comparison with NaN fails.
            if (! (gain < 1.0 || r < 1.0))
                gain = 1.0;

            *out[ch] = outputGain * gain * in[ch];
            peakReduction[ch] = p;
            smoothedReduction[ch] = s;
            previousCurveOut[ch] = y[ch];
        }

        // The unused channel's state is left as the engine leaves it, since the same engine and
        // reference carry on into later stereo runs.
        if (mono)
        {
            peakReduction[1] = smoothedReduction[1] = 0.0;
            previousCurveOut[1] = kneeOut;
        }
    }
};

// Raw bits, so comparisons tell -0 from +0 and see NaNs.
std::uint64_t bitsOf (double v)
{
    std::uint64_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

// Copies the settings into the engine's control block; the ten pins go in through std::copy
// because the pins field is an array.
CurveCompressor::Controls controlsOf (const Settings& s)
{
    CurveCompressor::Controls c { s.input, s.shape, s.attack, s.release, s.output, {} };
    std::copy (std::begin (s.pins), std::end (s.pins), c.pins);
    return c;
}

// One sample through the engine; in mono only the left destination is written.
void process (CurveCompressor& engine, double left, double right, double* leftOut, double* rightOut, double sampleRate,
              const Settings& s, bool mono)
{
    // In mono the left sample goes in both slots and the same pointer is passed twice, so only
    // samples[0] is processed and read back.
    double samples[2] = { left, mono ? left : right };
    engine.process (&samples[0], mono ? &samples[0] : &samples[1], 1, sampleRate, controlsOf (s), mono);
    *leftOut = samples[0];

    if (! mono)
        *rightOut = samples[1];
}

// Runs a constant magnitude with alternating sign, in stereo; returns the last left output.
double runConstant (CurveCompressor& engine, double magnitude, int samples, const Settings& s,
                    double sampleRate = 48000.0)
{
    double outL = 0.0, outR = 0.0;

    for (int i = 0; i < samples; ++i)
    {
        // Alternating sign keeps the peak level constant at the given magnitude on every sample.
        const double v = (i % 2 == 0) ? magnitude : -magnitude;
        process (engine, v, v, &outL, &outR, sampleRate, s, false);
    }

    return outL;
}

double decibels (double amplitude)
{
    return 20.0 * std::log10 (amplitude);
}

// Output gain of the defaults: 0.63 * 40 - 20 dB.
double defaultOutputGain()
{
    // 0.63 * 40 - 20 = 5.2 dB, an amplitude of about 1.82.
    return std::pow (10.0, (0.63 * 40.0 - 20.0) / 20.0);
}

// Programme material with everything the engine has to survive: level sweeps through every segment,
// noise, silence, loud overs, lone NaNs and infinities, subnormals, and parameters that move between
// runs of samples, including the sample rate and the channel layout.
struct Run
{
    double sampleRate;
    bool mono;
    // When set, settingsAt replaces several controls with values that depend on the block's start.
    bool automated; // knobs and pins move between blocks
    Settings settings;
    std::vector<double> left, right;
};

// Controls for a block beginning at sample i; each value is rounded through float, as a float
// parameter would hold it.
Settings settingsAt (const Run& run, size_t i)
{
    auto s = run.settings;

    if (run.automated)
    {
        // Input steps by 0.001 every 7 samples between 0.3 and 0.699; the other knobs step at
        // their own rates.
        s.input = (double) (float) (0.3 + 0.001 * (double) ((i / 7) % 400));
        s.attack = (double) (float) (0.001 * (double) ((i / 3) % 50));
        s.release = (double) (float) (0.002 * (double) ((i / 5) % 100));
        s.shape = (double) (float) (0.001 * (double) ((i / 11) % 1000));
        // One pin changes per call, moving to the next pin every two samples.
        s.pins[(i / 2) % 10] = (double) (float) (0.001 * (double) ((i * 37) % 1000));
    }

    return s;
}

std::vector<Run> makeProgramme()
{
    // A fixed seed makes the programme the same on every run, so failures repeat.
    std::mt19937 random (20240611u);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    // Random control values on a 0.001 grid, rounded through float.
    const auto grid = [&] { return (double) (float) (std::floor (unit (random) * 1000.0) / 1000.0); };
    const double rates[] = { 48000.0, 44100.0, 96000.0 };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    std::vector<Run> runs;

    for (int r = 0; r < 60; ++r)
    {
        Run run;
        // Runs 0 to 19 use 48 kHz, 20 to 39 use 44.1 kHz and 40 to 59 use 96 kHz.
        run.sampleRate = rates[(r / 20) % 3];
        // Runs 3, 10, 17 and so on are mono.
        run.mono = (r % 7) == 3;
        run.automated = (r % 3) == 1;
        Settings s;

        // The five factory programs take turns: run 0 gets program 0, run 4 program 1, and so on.
        if (r % 4 == 0) // every fourth run plays one of the factory programs
        {
            KorvaneAudioProcessor processor;
            processor.setCurrentProgram ((r / 4) % 5);
            // The first five float parameters are read as input, shape, attack, release and
            // output, the next ten as the pins.
            const auto parameters = processor.getFloatParameters();
            double* const values[] = { &s.input, &s.shape, &s.attack, &s.release, &s.output };

            for (size_t k = 0; k < 5; ++k)
                *values[k] = (double) parameters[k]->get();

            for (size_t k = 0; k < 10; ++k)
                s.pins[k] = (double) parameters[5 + k]->get();
        }
        else
        {
            s.input = grid();
            s.shape = grid();
            // Runs with r % 5 == 1 use the shortest attack.
            s.attack = (r % 5 == 1) ? 0.0 : grid();
            s.release = grid();
            s.output = grid();

            for (auto& pin : s.pins)
                pin = grid();
        }

        run.settings = s;
        // Between 200 and 1999 samples per run.
        const int length = 200 + (int) (unit (random) * 1800.0);
        // Start and end levels between -75 and +5 dB, so the sweeps cross every segment edge.
        const double startDb = -75.0 + unit (random) * 80.0;
        const double endDb = -75.0 + unit (random) * 80.0;
        const double frequency = 30.0 + unit (random) * 5000.0;

        for (int i = 0; i < length; ++i)
        {
            const double db = startDb + (endDb - startDb) * i / length;
            const double amplitude = std::pow (10.0, db / 20.0);
            double l = amplitude * std::sin (2.0 * 3.141592653589793 * frequency * i / run.sampleRate);
            // The right channel is a slightly detuned sine plus 30 % noise, so it differs from the
            // left.
            double rr = amplitude
                        * (0.7 * std::sin (2.0 * 3.141592653589793 * frequency * 1.01 * i / run.sampleRate)
                           + 0.3 * (2.0 * unit (random) - 1.0));

            switch (r % 10)
            {
                case 2:
                    l = rr = 0.0;
                    break; // digital silence
                case 5:
                    if (i % 97 == 13)
                        l = nan;
                    if (i % 211 == 7)
                        rr = nan;
                    break; // lone NaNs
                // One NaN pair in the middle, and a lone -inf on the right a third of the way in.
                case 6:
                    if (i == length / 2)
                        l = rr = nan;
                    if (i == length / 3)
                        rr = -inf;
                    break;
                case 8:
                    // Scaling pushes the samples into the subnormal range, with every third right
                    // sample zero.
                    l *= 1.0e-310;
                    rr = (i % 3 == 0) ? 0.0 : rr * 1.0e-305;
                    break; // subnormals
                default:
                    break;
            }

            run.left.push_back (l);
            // Mono runs copy the left channel to the right so the mono check can compare the
            // untouched right buffer.
            run.right.push_back (run.mono ? l : rr);
        }

        runs.push_back (std::move (run));
    }

    return runs;
}
} // namespace

// Where the engine and the plain formulas may differ: a relative 1e-12 (or 1e-300 near zero), and at
// most one step apart once both are rounded to float. NaNs and infinities must match exactly.
struct Deviation
{
    // Largest relative deviation seen, ignoring differences of 1e-300 or less.
    double largestRelative = 0.0;
    int largestFloatSteps = 0;

    ::testing::AssertionResult check (double actual, double expected)
    {
        // A NaN or infinity on either side passes only if the bits match or both are NaN.
        if (std::isnan (expected) || std::isinf (expected) || std::isnan (actual) || std::isinf (actual))
        {
            if (bitsOf (actual) == bitsOf (expected) || (std::isnan (actual) && std::isnan (expected)))
                return ::testing::AssertionSuccess();

            return ::testing::AssertionFailure() << actual << " vs " << expected;
        }

        const auto difference = std::fabs (actual - expected);
        // When the expected value is zero, an actual zero counts as no deviation and anything else
        // as 100 %.
        const auto relative = expected == 0.0 ? (actual == 0.0 ? 0.0 : 1.0) : difference / std::fabs (expected);

        if (difference > 1.0e-300)
            largestRelative = std::max (largestRelative, relative);

        const auto floatSteps = std::abs (orderedBits ((float) actual) - orderedBits ((float) expected));
        // Clamped to 2^30 so huge step counts fit in an int.
        largestFloatSteps = std::max (largestFloatSteps, (int) std::min<long long> (floatSteps, 1 << 30));

        // Both limits must hold: relative 1e-12 (or an absolute difference of at most 1e-300) and
        // at most one float step.
        if ((relative <= 1.0e-12 || difference <= 1.0e-300) && floatSteps <= 1)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << std::setprecision (17) << actual << " vs " << expected << ", relative "
                                             << relative << ", float steps " << floatSteps;
    }

    // Floats as integers that count the representable values between them.
    static long long orderedBits (float value)
    {
        std::int32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        // Negative floats map to the negated magnitude bits, so the integers rise with the value
        // and +0 and -0 both map to 0; adjacent floats differ by 1.
        return bits < 0 ? -(long long) (bits & 0x7fffffff) : (long long) bits;
    }
};

class EngineOnEachInstructionSet : public ::testing::TestWithParam<EngineKernels::InstructionSet>
{
protected:
    void SetUp() override
    {
        // Instruction sets the machine lacks are skipped, not failed.
        if (! EngineKernels::isSupported (GetParam()))
            GTEST_SKIP() << EngineKernels::nameOf (GetParam()) << " is not supported here";
    }
};

// Feeds the whole programme through one engine and one reference, carrying state across runs, and
// checks each sample and each block's segment.
TEST_P (EngineOnEachInstructionSet, KeepsToTheFormulasWithinTheAccuracyContract)
{
    CurveCompressor engine (GetParam());
    ReferenceEngine reference;
    Deviation deviation;
    std::mt19937 random (99u);
    // The reference leaves the right output unwritten in mono, so refR keeps this value there.
    const auto sentinel = 12345.0;
    long samples = 0;

    for (const auto& run : makeProgramme())
    {
        auto left = run.left;
        auto right = run.right;
        const auto length = left.size();

        // Blocks of random length; the parameters may change between them.
        for (size_t start = 0; start < length;)
        {
            // Blocks of 1 to 150 samples.
            const auto count = std::min (length - start, (size_t) (1 + random() % 150));
            // Controls are taken at the block's start and held through the block for both engine
            // and reference.
            const auto s = settingsAt (run, start);
            engine.process (left.data() + start, run.mono ? left.data() + start : right.data() + start, (int) count,
                            run.sampleRate, controlsOf (s), run.mono);

            for (size_t i = start; i < start + count; ++i)
            {
                double refL = 0.0, refR = sentinel;
                reference.process (run.left[i], run.right[i], &refL, &refR, run.sampleRate, s, run.mono);
                ++samples;

                ASSERT_TRUE (deviation.check (left[i], refL)) << "left, sample " << samples;

                if (run.mono)
                    ASSERT_EQ (bitsOf (right[i]), bitsOf (run.right[i])) << "mono, sample " << samples;
                else
                    ASSERT_TRUE (deviation.check (right[i], refR)) << "right, sample " << samples;
            }

            // The engine reports segment 11 as 10; the segment after a block comes from the meter
            // level of its last sample.
            ASSERT_EQ (engine.currentSegment(), std::min (ReferenceEngine::segmentOf (reference.meterLevelDb), 10))
                << "sample " << samples;
            start += count;
        }
    }

    // The seeded run lengths add up to more than 60000 samples.
    EXPECT_GT (samples, 60000);
    std::cout << EngineKernels::nameOf (GetParam()) << ": " << samples << " samples, largest relative deviation "
              << deviation.largestRelative << ", largest float steps " << deviation.largestFloatSteps << "\n";
}

// One engine takes each run in a single block, a twin in random blocks of up to 100 samples; every
// output bit and the final segment must agree.
TEST_P (EngineOnEachInstructionSet, SamplesDoNotDependOnHowBlocksAreCut)
{
    // The host tests compare binaries with in-process samples, and hosts cut blocks as they like.
    std::mt19937 random (5u);

    for (const auto& run : makeProgramme())
    {
        // Fresh engines per run, so only the block cutting differs.
        CurveCompressor whole (GetParam()), cut (GetParam());
        auto wholeLeft = run.left, wholeRight = run.right, cutLeft = run.left, cutRight = run.right;
        const auto controls = controlsOf (run.settings);
        const auto length = (int) run.left.size();
        whole.process (wholeLeft.data(), run.mono ? wholeLeft.data() : wholeRight.data(), length, run.sampleRate,
                       controls, run.mono);

        for (int start = 0; start < length;)
        {
            const auto count = std::min (length - start, (int) (1 + random() % 100));
            cut.process (cutLeft.data() + start, run.mono ? cutLeft.data() + start : cutRight.data() + start, count,
                         run.sampleRate, controls, run.mono);
            start += count;
        }

        for (int i = 0; i < length; ++i)
        {
            ASSERT_EQ (bitsOf (cutLeft[(size_t) i]), bitsOf (wholeLeft[(size_t) i])) << i;
            ASSERT_EQ (bitsOf (cutRight[(size_t) i]), bitsOf (wholeRight[(size_t) i])) << i;
        }

        ASSERT_EQ (cut.currentSegment(), whole.currentSegment());
    }
}

// Measures two kernels directly: peakLevels against exact logarithms, and applyGains with zero
// reduction against exact exponentials.
TEST_P (EngineOnEachInstructionSet, LevelsAndGainsStayAccurateOverTheirWholeRange)
{
    // Against long double: levels of every magnitude from the smallest subnormal to the largest double, and
    // gains from far below the smallest normal result to well above unity.
    const auto& kernels = EngineKernels::kernelsFor (GetParam());
    std::mt19937_64 random (17u);
    // Gap between |v| and the next double above it.
    const auto ulpOf = [] (double v) { return std::nextafter (std::fabs (v), INFINITY) - std::fabs (v); };
    EngineKernels::RunBuffers run;
    double worstLevel = 0.0, worstGain = 0.0;

    for (int block = 0; block < 2000; ++block)
    {
        double magnitudes[CurveCompressor::maxRunLength];

        for (auto& m : magnitudes)
            m = std::ldexp (1.0 + std::ldexp ((double) (random() >> 12), -52), (int) (random() % 2098) - 1074);

        // Both channels get the same magnitudes, so each level is that magnitude's own.
        kernels.peakLevels (magnitudes, magnitudes, CurveCompressor::maxRunLength, 0.0, run);

        for (int i = 0; i < CurveCompressor::maxRunLength; ++i)
        {
            const auto exact = 20.0L * std::log10 ((long double) magnitudes[i]);
            // Error in units of the last place of the exact level; at most 2 is allowed.
            const auto error = std::fabs ((long double) run.peaksDb[i] - exact) / ulpOf ((double) exact);
            worstLevel = std::max (worstLevel, (double) error);
            ASSERT_LE (error, 2.0) << std::setprecision (17) << magnitudes[i];
        }

        // The gain of curveGainsDb alone: 10^(g / 20) = e^x. Its argument x carries the rounding of the
        // conversion, as in any double computation, which allows 2|x| more units of 2^-52, relatively.
        double ones[CurveCompressor::maxRunLength], gains[CurveCompressor::maxRunLength];

        for (int i = 0; i < CurveCompressor::maxRunLength; ++i)
        {
            ones[i] = 1.0;
            // Curve gains from -6400 dB to just under +120 dB: 53 random bits divided by 2^53.
            run.curveGainsDb[i] = -6400.0 + 6520.0 * (double) (random() >> 11) / 9007199254740992.0;
            // With zero reduction the output is the curve gain alone.
            run.reductions[0][i] = 0.0;
        }

        // Inputs of 1 make each output equal its gain.
        kernels.applyGains (ones, nullptr, run, false, CurveCompressor::maxRunLength, 0.0, gains, nullptr);

        for (int i = 0; i < CurveCompressor::maxRunLength; ++i)
        {
            const auto x = (long double) run.curveGainsDb[i] * std::log (10.0L) / 20.0L;
            const auto exact = std::exp (x);

            // Below the smallest normal double, an absolute allowance of two subnormal steps is
            // added, since relative error means little there.
            if (exact < std::numeric_limits<double>::min())
            {
                ASSERT_LE (std::fabs ((long double) gains[i] - exact),
                           2.0L * std::numeric_limits<double>::denorm_min()
                               + exact * 0x1p-52L * (2.0L + 2.0L * std::fabs (x)));
                continue;
            }

            const auto error = std::fabs ((long double) gains[i] - exact) / exact / 0x1p-52L;
            // At -6400 dB, x is about -737, so the allowance is about 1476 units.
            const auto allowed = 2.0L + 2.0L * std::fabs (x);
            worstGain = std::max (worstGain, (double) (error / allowed));
            ASSERT_LE (error, allowed) << std::setprecision (17) << run.curveGainsDb[i];
        }
    }

    // Both zeros give -inf, infinity and NaN give NaN, and the smallest subnormal gives a finite
    // level.
    const double specials[] = { 0.0, -0.0, INFINITY, NAN, std::numeric_limits<double>::denorm_min() };
    kernels.peakLevels (specials, specials, 5, 0.0, run);
    EXPECT_EQ (run.peaksDb[0], -INFINITY);
    EXPECT_EQ (run.peaksDb[1], -INFINITY);
    EXPECT_TRUE (std::isnan (run.peaksDb[2])); // an infinite sample gives the pair no level
    EXPECT_TRUE (std::isnan (run.peaksDb[3]));
    EXPECT_NEAR (run.peaksDb[4], 20.0 * std::log10 (specials[4]), 1e-12);

    std::cout << EngineKernels::nameOf (GetParam()) << ": levels within " << worstLevel << " ulp, gains within "
              << worstGain << " of the allowed error\n";
}

// Drives the curve gain up with a -17 dB tone, then feeds 64 s of silence or -70 dB and checks
// that the gain reaches exactly 0 dB and no state stays subnormal.
TEST_P (EngineOnEachInstructionSet, LongSilenceLeavesNoSubnormalState)
{
    // The curve gain decays towards 0 dB wherever the target is 0, below -60 dB as in digital silence; left
    // alone it comes to rest on a subnormal after about 30 s. The test thread runs without flush-to-zero.
    struct Case
    {
        const char* name;
        double quietMagnitude; // after the signal: 0 or a level below -60 dB
    };

    const Case cases[] = { { "digital silence", 0.0 }, { "-70 dB", std::pow (10.0, -70.0 / 20.0) } };
    const auto isSubnormal = [] (double v) { return std::fpclassify (v) == FP_SUBNORMAL; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CurveCompressor engine (GetParam());
        Settings s;
        // Pin 6 at 1.0 gives segment 6 a threshold of -3 dB and a +12 dB target.
        s.pins[5] = 1.0; // -18 to -15 dB gets +12 dB

        std::vector<double> left (480), right (480);
        const auto processFor = [&] (double seconds, double magnitude)
        {
            // Blocks of 480 samples at 48 kHz are 10 ms each, so seconds * 100 blocks fill the
            // time.
            for (int block = 0; block < (int) (seconds * 100.0); ++block)
            {
                for (size_t i = 0; i < left.size(); ++i)
                    left[i] = right[i] = (i % 2 == 0 ? magnitude : -magnitude);

                engine.process (left.data(), right.data(), (int) left.size(), 48000.0, controlsOf (s), false);
            }
        };

        // -17 dB falls in segment 6, so one second lifts the curve gain past 10 dB toward +12 dB.
        processFor (1.0, std::pow (10.0, -17.0 / 20.0));
        ASSERT_GT (engine.getCurveGainDb(), 10.0);
        processFor (64.0, c.quietMagnitude);

        // Exactly zero, not merely small.
        EXPECT_EQ (engine.getCurveGainDb(), 0.0);
        EXPECT_FALSE (isSubnormal (engine.getDetectorLevelDb()));

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_FALSE (isSubnormal (engine.getGainStage().getPeakReduction (ch)));
            EXPECT_FALSE (isSubnormal (engine.getGainStage().getSmoothedReduction (ch)));
        }
    }
}

TEST_P (EngineOnEachInstructionSet, InfiniteSamplesLetGoLikeNotANumber)
{
    // An infinity used to hold the detector at +inf, all lights lit and no curve gain, until an all-zero
    // pair. Now a pair with an infinite sample has no level, as one of two NaNs. Each case runs beside a
    // twin that gets NaN on both channels wherever either is infinite: once the burst is over both must
    // carry on sample for sample alike, lights and curve gain included.
    struct Case
    {
        const char* name;
        double value;
        int burstLength;
        bool onLeft, onRight, mono;
    };

    const auto inf = std::numeric_limits<double>::infinity();
    // Bursts of one sample and of 300, on both channels, on one side only, and in mono.
    const Case cases[] = {
        { "one +inf, stereo", inf, 1, true, true, false },
        { "one -inf, stereo", -inf, 1, true, true, false },
        { "+inf burst, stereo", inf, 300, true, true, false },
        { "-inf burst, stereo", -inf, 300, true, true, false },
        { "+inf burst, right only", inf, 300, false, true, false },
        { "-inf burst, left only", -inf, 300, true, false, false },
        { "one +inf, mono", inf, 1, true, false, true },
        { "-inf burst, mono", -inf, 300, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CurveCompressor withInfinity (GetParam()), withNaN (GetParam());
        Settings s;
        s.pins[5] = 1.0;
        // 0.1 s of tone before the burst lets the detector and curve gain settle in segment 6.
        const int burstStart = 4800;
        const int length = burstStart + c.burstLength + 4800;

        for (int i = 0; i < length; ++i)
        {
            const double v = std::pow (10.0, -17.0 / 20.0) * std::sin (i * 0.05);
            const bool inBurst = i >= burstStart && i < burstStart + c.burstLength;
            // Inside the burst the chosen channels get the bad value; all other samples carry the
            // tone.
            const auto bad = [&] (bool here, double value) { return inBurst && here ? value : v; };
            double outs[2][2] {};
            process (withInfinity, bad (c.onLeft, c.value), bad (c.onRight, c.value), &outs[0][0], &outs[0][1], 48000.0,
                     s, c.mono);
            // The twin gets NaN on both channels for the whole burst, whichever channels the
            // infinity hits.
            process (withNaN, bad (true, std::nan ("")), bad (true, std::nan ("")), &outs[1][0], &outs[1][1], 48000.0,
                     s, c.mono);

            // Segment and curve gain must match on every sample, even inside the burst.
            ASSERT_EQ (withInfinity.currentSegment(), withNaN.currentSegment()) << i;
            ASSERT_EQ (bitsOf (withInfinity.getCurveGainDb()), bitsOf (withNaN.getCurveGainDb())) << i;

            // Outputs are compared only after the burst and only on the left, since an infinite
            // input sample may carry through to its output during the burst.
            if (i >= burstStart + c.burstLength)
            {
                ASSERT_EQ (bitsOf (outs[0][0]), bitsOf (outs[1][0])) << i;
                ASSERT_TRUE (std::isfinite (outs[0][0])) << i;
            }
        }

        // Back in the -18 to -15 dB segment with its gain.
        EXPECT_EQ (withInfinity.currentSegment(), 6);
        // The curve gain has climbed back toward +12 dB.
        EXPECT_GT (withInfinity.getCurveGainDb(), 6.0);
    }
}

TEST_P (EngineOnEachInstructionSet, LevelsAtSegmentEdgesAgainstThePlainFormula)
{
    // The engine measures a level as ln|x| * 20 / ln 10, the plain formula as 20 log10|x|; the two can round
    // to opposite sides of an edge for magnitudes within an ulp or two of it. For the magnitude nearest to
    // 10^(edge / 20) and two ulps either side: the segment by the exact level, by the plain formula (glibc's
    // log10) and by the engine. They differ by one segment at most, and only at these few magnitudes.
    struct Edge
    {
        double db;
        double magnitude;                  // the double nearest to 10^(db / 20)
        int exact[5], plain[5], engine[5]; // at -2, -1, 0, +1 and +2 ulps
    };

    // Expected segments per edge: where the plain and engine columns differ, the edge counts
    // toward the seven checked at the end.
    const Edge edges[] = {
        { -60, 0x1.0624dd2f1a9fcp-10, { 0, 0, 1, 1, 1 }, { 1, 1, 1, 1, 1 }, { 0, 1, 1, 1, 1 } },
        { -30, 0x1.030dc4ea03a72p-5, { 1, 1, 1, 2, 2 }, { 1, 2, 2, 2, 2 }, { 1, 1, 2, 2, 2 } },
        { -27, 0x1.6dec56bfd58e7p-5, { 2, 2, 3, 3, 3 }, { 3, 3, 3, 3, 3 }, { 2, 3, 3, 3, 3 } },
        { -24, 0x1.0270ac3f8a9fap-4, { 3, 3, 4, 4, 4 }, { 3, 3, 4, 4, 4 }, { 3, 4, 4, 4, 4 } },
        { -21, 0x1.6d0e6f32e6ea2p-4, { 4, 4, 4, 5, 5 }, { 4, 5, 5, 5, 5 }, { 4, 4, 4, 5, 5 } },
        { -18, 0x1.01d3f2d9684d0p-3, { 5, 5, 6, 6, 6 }, { 5, 6, 6, 6, 6 }, { 5, 5, 6, 6, 6 } },
        { -15, 0x1.6c310e3769f3fp-3, { 6, 6, 7, 7, 7 }, { 6, 7, 7, 7, 7 }, { 6, 6, 7, 7, 7 } },
        { -12, 0x1.0137987dd704cp-2, { 7, 7, 8, 8, 8 }, { 7, 7, 8, 8, 8 }, { 7, 7, 8, 8, 8 } },
        { -9, 0x1.6b54337bc3b65p-2, { 8, 8, 9, 9, 9 }, { 8, 8, 9, 9, 9 }, { 8, 8, 9, 9, 9 } },
        { -6, 0x1.009b9cf334252p-1, { 9, 9, 9, 10, 10 }, { 9, 9, 9, 10, 10 }, { 9, 9, 9, 10, 10 } },
        { -3, 0x1.6a77deae8ab8ap-1, { 10, 10, 10, 11, 11 }, { 10, 10, 11, 11, 11 }, { 10, 10, 11, 11, 11 } },
    };

    // Eleven more bits than a double: enough to tell which side of an edge these magnitudes lie.
    const auto segmentInLongDouble = [&edges] (long double level)
    {
        // Counts the edges at or below the level, which is the segment number.
        int segment = 0;

        for (const auto& edge : edges)
            segment += level < (long double) edge.db ? 0 : 1;

        return segment;
    };

    const CurveCompressor engine (GetParam());
    int edgesWhereTheyDiffer = 0;

    for (const auto& edge : edges)
    {
        bool differ = false;

        for (int k = -2; k <= 2; ++k)
        {
            SCOPED_TRACE (::testing::Message() << edge.db << " dB, " << k << " ulp");
            auto m = edge.magnitude;

            // Negative k moves toward zero, positive k away from it, one representable double per
            // step.
            for (int step = 0; step < std::abs (k); ++step)
                m = std::nextafter (m, k < 0 ? 0.0 : 1.0);

            const auto exact = segmentInLongDouble (20.0L * std::log10 ((long double) m));
            const auto plain = CurveCompressor::segmentForLevel (20.0 * std::log10 (m));
            // The segment from the engine's own level measurement.
            const auto measured = CurveCompressor::segmentForLevel (engine.levelOf (m));
            EXPECT_EQ (exact, edge.exact[k + 2]);
            EXPECT_EQ (plain, edge.plain[k + 2]);
            EXPECT_EQ (measured, edge.engine[k + 2]);
            // Even where the two formulas disagree, they are never more than one segment apart.
            EXPECT_LE (std::abs (measured - plain), 1);
            differ = differ || measured != plain;
        }

        edgesWhereTheyDiffer += differ ? 1 : 0;
    }

    // Seven of the eleven edges, -60 dB to -15 dB, have a magnitude where the two disagree; -12 dB
    // to -3 dB have none.
    EXPECT_EQ (edgesWhereTheyDiffer, 7);
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineOnEachInstructionSet,
                          ::testing::Values (EngineKernels::InstructionSet::sse2, EngineKernels::InstructionSet::avx2,
                                             EngineKernels::InstructionSet::avx512),
                          [] (const auto& parameter)
                          {
                              // Test names get a readable suffix for each instruction set.
                              return std::string (parameter.param == EngineKernels::InstructionSet::sse2   ? "SSE2"
                                                  : parameter.param == EngineKernels::InstructionSet::avx2 ? "AVX2"
                                                                                                           : "AVX512");
                          });

// Checks the detector's 3 ms fall and its instant rise.
TEST (Engine, DetectorFallsWithAThreeMillisecondTimeConstant)
{
    CurveCompressor engine;
    Settings s;
    // 4800 samples at 48 kHz is 100 ms, enough to settle at -10 dB.
    runConstant (engine, std::pow (10.0, -10.0 / 20.0), 4800, s);
    EXPECT_NEAR (engine.getDetectorLevelDb(), -10.0, 1e-9);

    // 3 ms at 48 kHz is 144 samples: one time constant of the fall from -10 dB toward -40 dB.
    runConstant (engine, std::pow (10.0, -40.0 / 20.0), 144, s);
    // After one time constant a third of the way is left: -40 + 30 / e ≈ -28.96 dB.
    EXPECT_NEAR (engine.getDetectorLevelDb(), -40.0 + 30.0 / std::exp (1.0), 1e-9);
    EXPECT_NEAR (engine.getDetectorLevelDb(), -28.96, 0.01);
    EXPECT_EQ (engine.currentSegment(), 2); // -30 <= level < -27

    // A louder sample sets the detector to its own level at once.
    runConstant (engine, std::pow (10.0, -12.0 / 20.0), 1, s);
    EXPECT_NEAR (engine.getDetectorLevelDb(), -12.0, 1e-12);
}

// A constant level near -3 dB lies well above the knee, so the output settles on the ratio line.
TEST (Engine, DefaultCurveSettlesAboveTheKnee)
{
    // Pin 10 at 0.889 puts the threshold of every level from -3 dB up at 0.889 * 27 - 30 = -5.997 dB.
    CurveCompressor engine;
    Settings s;
    // Rounded through float as a parameter would hold it, so the threshold is close to, but not
    // exactly, -5.997 dB.
    s.pins[9] = (double) 0.889f;
    const double magnitude = magnitudeAtLeast (-3.0);
    const double out = runConstant (engine, magnitude, 4800, s);

    const double x = decibels (magnitude);
    const double threshold = s.pins[9] * 27.0 - 30.0;
    // Above the knee y = T + (x - T) / 100: with x ≈ -3 and T ≈ -5.997 that is -5.997 + 2.997 /
    // 100 ≈ -5.967 dB.
    const double expected = threshold + (x - threshold) / 100.0;
    // Dividing out the output gain leaves the level the knee stage produced.
    const double settled = decibels (std::fabs (out) / defaultOutputGain());
    EXPECT_NEAR (settled, expected, 1e-9);
    EXPECT_NEAR (settled, -5.97, 0.005);
    EXPECT_EQ (engine.getCurveGainDb(), 0.0); // levels from -3 dB up get no curve gain
    EXPECT_EQ (engine.currentSegment(), 10);
}

// Measures the reduction a single sample causes at and around the knee's edges, with threshold 0
// dB so that the level equals g.
TEST (Engine, SoftKneeJoinsTheCurveAtBothEdges)
{
    // Threshold 0 dB, so the level itself is G; W = 1.01 dB and ratio 100 as the engine uses them.
    const double w = 1.0 + 0.01;

    // Reduction x - y after one sample on a fresh stage (the peak hold takes d at once).
    const auto reductionAt = [] (double level)
    {
        // The widest instruction set the machine supports.
        const auto& kernels = EngineKernels::kernelsFor (EngineKernels::widestSupported());
        KneeGainStage stage (kernels);
        stage.prepare (48000.0);
        EngineKernels::RunBuffers run;
        run.peaksDb[0] = level;
        run.curveGainsDb[0] = 0.0;
        run.thresholds[0] = 0.0;
        // Attack 0.001 ms and release 45 ms.
        const auto coefficients = stage.coefficientsFor (0.001, 45.0);
        stage.shape (run, 1, coefficients, false);
        // Empty sample spans: only the gain chain runs, which updates the held reduction read
        // below.
        kernels.runChains ({}, {}, stage.chainFor (run, 1, coefficients, false));
        return stage.getPeakReduction (0);
    };

    const double upper = w / 2.0;
    // At g = W / 2 the quadratic gives 0.99 * (1.01)^2 / 2.02 = 0.99 * 0.505, the same as the
    // ratio line, so the curve is continuous there.
    EXPECT_NEAR (reductionAt (upper), 0.99 * 0.505, 1e-12);
    EXPECT_NEAR (reductionAt (std::nextafter (upper, 1.0)), 0.99 * 0.505, 1e-12);
    EXPECT_NEAR (reductionAt (upper + 1.0), 0.99 * (upper + 1.0), 1e-12);

    const double lower = -w / 2.0;
    // At g = -W / 2, 2g equals -W, which is not below it, so the quadratic applies and gives (g +
    // W / 2)^2 = 0.
    EXPECT_EQ (reductionAt (lower), 0.0);
    EXPECT_EQ (reductionAt (std::nextafter (lower, -1.0)), 0.0);
    // Inside the knee the reduction is 0.99 * (g + W / 2)^2 / (2W); at g = 0.25 that is 0.99 *
    // 0.755^2 / 2.02.
    EXPECT_NEAR (reductionAt (0.25), 0.99 * (0.25 + 0.505) * (0.25 + 0.505) / 2.02, 1e-12);
}

// Zero input gives zero output, segment 0, and a settled reduction from the silent level being
// flushed to 0 dB.
TEST (Engine, DigitalSilenceGivesZeroOutAndSettlesTheReduction)
{
    CurveCompressor engine;
    Settings s;
    const double out = runConstant (engine, 0.0, 4800, s);

    EXPECT_EQ (out, 0.0);
    // The silent level is -inf, below -60 dB, so segment 0.
    EXPECT_EQ (engine.currentSegment(), 0);
    // The silent level counts as 0 dB against the threshold 0 dB: y = -0.99 * 0.505^2 / 2.02.
    const double expected = 0.99 * 0.505 * 0.505 / 2.02;
    // 0.99 * 0.255025 / 2.02 ≈ 0.125.
    EXPECT_NEAR (expected, 0.125, 0.001);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (engine.getGainStage().getSmoothedReduction (ch), expected, 1e-9);
        EXPECT_NEAR (engine.getGainStage().getPeakReduction (ch), expected, 1e-9);
    }

    // The next sound sets the detector to its own level at once.
    runConstant (engine, 0.01, 1, s);
    // 0.01 is -40 dB, taken at once because it is louder than the flushed silent level.
    EXPECT_NEAR (engine.getDetectorLevelDb(), -40.0, 1e-12);
}

// Pin 10 above 26 / 27 (about 0.96296) puts the threshold above -4 dB, which moves it to 0 dB; the
// cases sit on both sides.
TEST (Engine, PinTenAboveTwentySixTwentySeventhsLiftsTheTopThresholdToZero)
{
    struct Case
    {
        double pin10;
        bool thresholdAtZero;
    };

    const Case cases[] = { { 0.96, false }, { 0.9625, false }, { 0.9635, true }, { 0.97, true }, { 1.0, true } };
    // -1 dB lies from -3 dB up, where pin 10 decides the threshold.
    const double magnitude = std::pow (10.0, -1.0 / 20.0);
    const double x = decibels (magnitude);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pin10);
        CurveCompressor engine;
        Settings s;
        s.pins[9] = c.pin10;
        runConstant (engine, magnitude, 480, s);

        const double p10 = c.pin10 * 27.0 - 30.0;
        // With pin 0.96 the threshold is -4.08 dB, so g ≈ 3.08 dB lies above the knee; with 0 dB,
        // g = -1 lies below it.
        ASSERT_EQ (p10 > -4.0, c.thresholdAtZero);
        // Threshold 0: -1 dB lies below the knee. Otherwise it lies above it: x - y = (x - T) * 0.99.
        const double expected = c.thresholdAtZero ? 0.0 : (x - p10) * 0.99;
        EXPECT_NEAR (engine.getGainStage().getSmoothedReduction (0), expected, 1e-9);
    }
}

// A NaN on the left only: the left output stays NaN and the right must match, bit for bit, an
// engine fed the tone on both channels.
TEST (Engine, NotANumberOnOneChannelLeavesTheOtherAsIfBothCarriedIt)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    CurveCompressor withNaN, clean;
    Settings s;

    for (int i = 0; i < 2000; ++i)
    {
        // The tone's amplitude steps up every 500 samples, crossing several segments.
        const double v = 0.5 * std::sin (i * 0.05) * (1.0 + (i / 500));
        double nanL = 0.0, nanR = 0.0, cleanL = 0.0, cleanR = 0.0;
        process (withNaN, nan, v, &nanL, &nanR, 48000.0, s, false);
        process (clean, v, v, &cleanL, &cleanR, 48000.0, s, false);
        ASSERT_TRUE (std::isnan (nanL)) << i;
        ASSERT_EQ (bitsOf (nanR), bitsOf (cleanR)) << i;
    }
}

// A NaN pair makes both outputs and the detector NaN for one sample; the next valid pair takes its
// own level.
TEST (Engine, NotANumberOnBothChannelsLastsOneSample)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    CurveCompressor engine;
    Settings s;
    runConstant (engine, 0.3, 480, s);

    double outL = 0.0, outR = 0.0;
    process (engine, nan, nan, &outL, &outR, 48000.0, s, false);
    EXPECT_TRUE (std::isnan (outL));
    EXPECT_TRUE (std::isnan (outR));
    EXPECT_TRUE (std::isnan (engine.getDetectorLevelDb()));
    // A NaN level counts as from -3 dB up and is reported as 10.
    EXPECT_EQ (engine.currentSegment(), 10);

    process (engine, 0.01, -0.01, &outL, &outR, 48000.0, s, false);
    EXPECT_NEAR (engine.getDetectorLevelDb(), -40.0, 1e-12); // the next valid sample's own level
    EXPECT_TRUE (std::isfinite (outL) && std::isfinite (outR));
    // -40 dB falls between -60 and -30, segment 1.
    EXPECT_EQ (engine.currentSegment(), 1);
}

// After one loud sample from rest, smoothed over held is 1 - aA, because the smoothed reduction
// starts at 0 and the held one jumps to d.
TEST (Engine, AttackZeroFollowsTheHeldReductionWithinTheSample)
{
    struct Case
    {
        double attack;
        double smoothedOverHeld; // 1 - exp(-1000 / (48000 * attackMs)) after one loud sample from rest
    };

    const Case cases[] = { { 0.0, 1.0 - std::exp (-1000.0 / (48000.0 * 0.001)) },
                           { 1.0, 1.0 - std::exp (-1000.0 / (48000.0 * 100.001)) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attack);
        CurveCompressor engine;
        Settings s;
        s.attack = c.attack;
        // With g about 5 dB, far above the knee, the rising flag stays off and the plain attack
        // coefficient applies.
        runConstant (engine, std::pow (10.0, -1.0 / 20.0), 1, s); // far above the knee: not rising

        ASSERT_GT (engine.getGainStage().getPeakReduction (0), 4.0);
        EXPECT_NEAR (engine.getGainStage().getSmoothedReduction (0) / engine.getGainStage().getPeakReduction (0),
                     c.smoothedOverHeld, 1e-12);
    }
}

TEST (Engine, MonoWritesOnlyTheLeftDestination)
{
    CurveCompressor mono, stereo;
    Settings s;

    for (int i = 0; i < 1000; ++i)
    {
        const double v = 0.8 * std::sin (i * 0.01);
        // -7 marks the right destination so any write to it shows.
        double out[2] = { 0.0, -7.0 };
        process (mono, v, v, &out[0], &out[1], 48000.0, s, true);
        ASSERT_EQ (out[1], -7.0);

        // The one channel is processed as if both channels carried it.
        double stereoL = 0.0, stereoR = 0.0;
        process (stereo, v, v, &stereoL, &stereoR, 48000.0, s, false);
        // A mono engine must give the same left output as a stereo engine fed the same sample on
        // both channels.
        ASSERT_EQ (bitsOf (out[0]), bitsOf (stereoL));
    }

    // Mono keeps the second channel's reduction state at zero.
    EXPECT_EQ (mono.getGainStage().getPeakReduction (1), 0.0);
    EXPECT_EQ (mono.getGainStage().getSmoothedReduction (1), 0.0);
}

// Uncorrelated left and right still get identical held and smoothed reductions, since linking
// takes the larger one.
TEST (Engine, StereoChannelsShareOneGain)
{
    CurveCompressor engine;
    Settings s;
    std::mt19937 random (7u);
    std::normal_distribution<double> noise (0.0, 0.2);

    for (int i = 0; i < 5000; ++i)
    {
        const double l = 0.9 * std::sin (i * 0.003);
        const double r = noise (random);
        double outL = 0.0, outR = 0.0;
        process (engine, l, r, &outL, &outR, 48000.0, s, false);
        ASSERT_EQ (engine.getGainStage().getSmoothedReduction (0), engine.getGainStage().getSmoothedReduction (1)) << i;
        ASSERT_EQ (engine.getGainStage().getPeakReduction (0), engine.getGainStage().getPeakReduction (1)) << i;
    }

    // The loud sine does cause reduction, so the equality above is not just zeros.
    EXPECT_GT (engine.getGainStage().getSmoothedReduction (0), 0.0);
}

TEST (Engine, SegmentsAndPinLevels)
{
    struct Case
    {
        double level;
        int segment;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // Each edge belongs to the segment above it: -60 is 1 and -3 is 11; NaN and +inf give 11.
    const Case cases[] = { { -inf, 0 },  { -60.0001, 0 }, { -60.0, 1 }, { -30.0, 2 }, { -27.0001, 2 }, { -9.0, 9 },
                           { -6.0, 10 }, { -3.0001, 10 }, { -3.0, 11 }, { 12.0, 11 }, { inf, 11 },     { nan, 11 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (CurveCompressor::segmentForLevel (c.level), c.segment) << c.level;
    }

    // pinToDecibels maps 0 to -30 dB and 1 to -3 dB, linearly: pin * 27 - 30.
    EXPECT_EQ (CurveCompressor::pinToDecibels (0.0), -30.0);
    EXPECT_EQ (CurveCompressor::pinToDecibels (1.0), -3.0);
    EXPECT_NEAR (CurveCompressor::pinToDecibels (0.889), -5.997, 1e-12);
}

TEST (Engine, FlushNonNormalKeepsOnlyNormalNumbers)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // The smallest normal double is kept like any other normal value.
    const double kept[] = { 1.0, -3.5, std::numeric_limits<double>::min(), -std::numeric_limits<double>::max() };
    const double zeroed[] = { 0.0, -0.0, std::numeric_limits<double>::denorm_min(), -1.0e-310, inf, -inf, nan };

    for (auto v : kept)
        EXPECT_EQ (CurveCompressor::flushNonNormal (v), v);

    // Bits are compared, so -0.0 must come back as +0.0.
    for (auto v : zeroed)
        EXPECT_EQ (bitsOf (CurveCompressor::flushNonNormal (v)), bitsOf (0.0)) << v;
}
