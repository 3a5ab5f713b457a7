/*
 * Runs the compressor over a block by splitting it into runs of at most maxRunLength samples and
 * moving each run through three stages: detection, curve gain, and the gain stage followed by the
 * gain multiply. All three process overloads end in processRuns, which keeps up to three runs in
 * flight in the runs slots and hands each step's recurrences to the kernel table in one call. The
 * detector, curve and gain stage keep their state across calls, and a change of sample rate
 * re-prepares all three before any sample is worked.
 */
#include "CurveCompressor.h"

#include <cmath>
#include <limits>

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

void CurveCompressor::clearNonFiniteStates() noexcept
{
    const auto level = detector.getLevelDb();

    // An infinite level of either sign fails isfinite, so the test is spelled out to let -inf
    // through.
    if (std::isnan (level) || level == std::numeric_limits<double>::infinity())
        detector.reset();

    if (! std::isfinite (curve.getGainDb()))
        curve.reset();

    // A non-finite value in any of the six states resets the whole gain stage, both channels.
    for (int channel = 0; channel < 2; ++channel)
        if (! std::isfinite (gainStage.getPeakReduction (channel))
            || ! std::isfinite (gainStage.getSmoothedReduction (channel))
            || ! std::isfinite (gainStage.getPreviousCurveOut (channel)))
            gainStage.reset();
}

double CurveCompressor::pinToDecibels (double pinValue) noexcept
{
    // A pin value of 0 gives -30 dB, 0.5 gives -16.5 dB and 1 gives -3 dB.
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
    // Levels from -3 dB up and NaN give 11 here, folded into 10 together with the -6 to -3 dB
    // segment.
    return segment > 10 ? 10 : segment;
}

double CurveCompressor::levelOf (double magnitude) const noexcept
{
    EngineKernels::RunBuffers run;
    // The same magnitude is given as both channels with no offset, so the result is that pair's
    // instantaneous peak: 1.0 gives 0 dB, 0.5 about -6.02 dB.
    kernels->peakLevels (&magnitude, &magnitude, 1, 0.0, run);
    return run.peaksDb[0];
}

void CurveCompressor::process (double* left, double* right, int numSamples, double rate, const Controls& controls,
                               bool mono) noexcept
{
    // Holds only a reference to the caller's controls, so every run of this call reads the same
    // values.
    struct Fixed : ControlSource
    {
        explicit Fixed (const Controls& c)
            : values (c)
        {
        }
        Controls read() noexcept override { return values; }
        const Controls& values;
    };

    Fixed source (controls);
    process (left, right, numSamples, rate, source, mono);
}

void CurveCompressor::process (double* left, double* right, int numSamples, double newSampleRate,
                               ControlSource& controls, bool mono) noexcept
{
    processRuns (left, right, numSamples, newSampleRate, controls, mono);
}

void CurveCompressor::process (float* left, float* right, int numSamples, double newSampleRate, ControlSource& controls,
                               bool mono) noexcept
{
    processRuns (left, right, numSamples, newSampleRate, controls, mono);
}

namespace
{
// Input gain, curve gain, the stage's reduction and output gain, in one factor per sample.
void applyGains (const EngineKernels::Table& kernels, double* left, double* right, const EngineKernels::RunBuffers& run,
                 bool separate, int numSamples, double offsetDb) noexcept
{
    kernels.applyGains (left, right, run, separate, numSamples, offsetDb, left, right);
}

void applyGains (const EngineKernels::Table& kernels, float* left, float* right, const EngineKernels::RunBuffers& run,
                 bool separate, int numSamples, double offsetDb) noexcept
{
    kernels.applyGainsToFloats (left, right, run, separate, numSamples, offsetDb, left, right);
}
} // namespace

template <typename Sample>
void CurveCompressor::processRuns (Sample* left, Sample* right, int numSamples, double newSampleRate,
                                   ControlSource& controls, bool mono) noexcept
{
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        detector.prepare (sampleRate);
        curve.prepare (sampleRate);
        gainStage.prepare (sampleRate);
    }

    // Both channels then read the same samples; the right pointer is later passed as null, so only
    // left is written.
    if (mono)
        right = left;

    // Each run passes the stages in order, but the three recurrences (detector, curve gain, peak hold and
    // smoother) wait on their own previous sample only. So three runs are worked at once, each at its own
    // stage: run k's detector beside run k - 1's curve gain and run k - 2's smoother, in one loop whose
    // latencies overlap. Every sample sees exactly the steps it would see alone.
    const auto numRuns = (numSamples + maxRunLength - 1) / maxRunLength;

    // Two extra steps drain the pipeline: with 150 samples, numRuns is (150 + 63) / 64 = 3, runs
    // start at 0, 64 and 128 with 64, 64 and 22 samples, and steps 0 to 4 run; run 0 leaves at
    // step 2, run 2 at step 4.
    for (int step = 0; step < numRuns + 2; ++step)
    {
        // The three pointers use steps s, s - 1 and s - 2 modulo 3, so they always name three
        // different slots, and a slot is reused only after its run has left.
        auto* entering = step < numRuns ? &runs[step % 3] : nullptr;
        auto* middle = (step >= 1 && step - 1 < numRuns) ? &runs[(step - 1) % 3] : nullptr;
        auto* leaving = step >= 2 ? &runs[(step - 2) % 3] : nullptr;

        if (entering != nullptr)
        {
            entering->start = step * maxRunLength;
            entering->numSamples =
                numSamples - entering->start < maxRunLength ? numSamples - entering->start : maxRunLength;
            // Controls are read once per run, when it enters, so a run keeps its gains and
            // coefficients through all three steps.
            startRun (*entering, controls.read());
            detector.measure (left + entering->start, right + entering->start, entering->numSamples, entering->inputDb,
                              entering->buffers);
        }

        EngineKernels::DetectorChain detectorChain;
        EngineKernels::CurveChain curveChain;
        EngineKernels::ReductionChain reductionChain;

        if (entering != nullptr)
            detectorChain = detector.chainFor (entering->buffers, entering->numSamples);

        if (middle != nullptr)
            curveChain = curve.chainFor (middle->buffers, middle->numSamples, middle->curve);

        if (leaving != nullptr)
        {
            reductionChain = gainStage.chainFor (leaving->buffers, leaving->numSamples, leaving->reduction, mono);
            leaving->separateChannels = reductionChain.separateChannels;
        }

        // The order after this call matters: classify needs the detector levels just computed,
        // shape needs this step's curve gains and thresholds, and the gain multiply needs the
        // reductions.
        kernels->runChains (detectorChain, curveChain, reductionChain);

        if (entering != nullptr)
            curve.classify (entering->buffers, entering->numSamples);

        if (middle != nullptr)
            gainStage.shape (middle->buffers, middle->numSamples, middle->reduction, mono);

        if (leaving != nullptr)
            applyGains (*kernels, left + leaving->start, mono ? nullptr : right + leaving->start, leaving->buffers,
                        leaving->separateChannels, leaving->numSamples, leaving->offsetDb);
    }
}

void CurveCompressor::startRun (Run& run, const Controls& controls) noexcept
{
    // Input and output map 0..1 onto -20..+20 dB; input 0.5 and output 0.75 give 0 and +10 dB, an
    // offset of +10 dB applied in the gain multiply.
    const auto outputDb = controls.output * 40.0 - 20.0;
    run.inputDb = controls.input * 40.0 - 20.0;
    run.offsetDb = run.inputDb + outputDb;

    double pinLevels[numPins];

    for (int k = 0; k < numPins; ++k)
        pinLevels[k] = pinToDecibels (controls.pins[k]);

    // Shape 0 gives a Shape time of 85 and Shape 1 gives 15.
    run.curve = curve.settingsFor (pinLevels, (1.0 - controls.shape) * 70.0 + 15.0);
    run.reduction = gainStage.coefficientsFor (controls.attack * 100.0 + 0.001, controls.release * 300.0 + 15.0);
}
