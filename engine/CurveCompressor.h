#pragma once

#include "CurveFollower.h"
#include "EngineKernels.h"
#include "KneeGainStage.h"
#include "LevelDetector.h"

/**
    The signal path: input gain and level detection, the curve gain of the active pin segment, and the
    soft-knee gain stage limiting the output to the active pin's level, then the output gain. Double
    precision throughout; no allocation, no lock, no system call. Used by one audio thread only.

    The loops run on the widest instruction set the processor supports, unless another is asked for.
*/
class CurveCompressor
{
public:
    static constexpr int numPins = 10;
    static constexpr int maxRunLength = EngineKernels::maxRunLength;

    /** The normalised values (0..1) of the fifteen float parameters, for a run of samples. */
    struct Controls
    {
        double input = 0.0;
        double shape = 0.0;
        double attack = 0.0;
        double release = 0.0;
        double output = 0.0;
        double pins[numPins] {};
    };

    explicit CurveCompressor (EngineKernels::InstructionSet instructionSet = EngineKernels::widestSupported()) noexcept;

    /** Gives the controls of each run, read just before the engine starts on it. */
    struct ControlSource
    {
        virtual ~ControlSource() = default;
        virtual Controls read() noexcept = 0;
    };

    /** Processes numSamples samples in place, in runs of at most maxRunLength samples with the controls read
        for each. In mono, right must be left; only left is written. */
    void process (double* left, double* right, int numSamples, double sampleRate, ControlSource& controls,
                  bool mono) noexcept;

    /** The same for single-precision samples: widened, processed in double precision, rounded back. */
    void process (float* left, float* right, int numSamples, double sampleRate, ControlSource& controls,
                  bool mono) noexcept;

    /** The same with the same controls for every run. */
    void process (double* left, double* right, int numSamples, double sampleRate, const Controls& controls,
                  bool mono) noexcept;

    /** Puts each state that is NaN or infinite back to its start; every other state carries over. The
        detector's -inf, which an all-zero sample pair leaves, stays: the next sample replaces it. */
    void clearNonFiniteStates() noexcept;

    /** Segment of the detected level for the meter lights, 0..10 (a level of -6 dB or more, or NaN, gives 10). */
    int currentSegment() const noexcept;

    double getDetectorLevelDb() const noexcept { return detector.getLevelDb(); }
    double getCurveGainDb() const noexcept { return curve.getGainDb(); }
    const KneeGainStage& getGainStage() const noexcept { return gainStage; }
    EngineKernels::InstructionSet getInstructionSet() const noexcept { return instructionSet; }

    /** The level in dB that the detector measures for a sample pair of this magnitude at 0 dB input gain. */
    double levelOf (double magnitude) const noexcept;

    /** Segment 0..11 of a level in dB; NaN gives 11. */
    static int segmentForLevel (double levelDb) noexcept;

    static double pinToDecibels (double pinValue) noexcept;

    /** The value when it is a normal number; 0 for zero, subnormals, infinities and NaN. */
    static double flushNonNormal (double value) noexcept;

private:
    // A run on its way through the stages, with what its controls make of them.
    struct Run
    {
        int start = 0; // within the call's samples
        int numSamples = 0;
        double inputDb = 0.0, offsetDb = 0.0;
        CurveFollower::Settings curve;
        EngineKernels::ReductionCoefficients reduction;
        bool separateChannels = false;
        EngineKernels::RunBuffers buffers;
    };

    template <typename Sample>
    void processRuns (Sample* left, Sample* right, int numSamples, double sampleRate, ControlSource& controls,
                      bool mono) noexcept;

    void startRun (Run& run, const Controls& controls) noexcept;

    EngineKernels::InstructionSet instructionSet;
    const EngineKernels::Table* kernels;
    double sampleRate = 0.0;
    LevelDetector detector;
    CurveFollower curve;
    KneeGainStage gainStage;
    Run runs[3];
};
