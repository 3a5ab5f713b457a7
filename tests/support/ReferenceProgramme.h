#pragma once

// What the host tests share about the reference programme: its variants and the rendered files.

#include "ReferenceSignal.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

struct Programme
{
    double sampleRate;
    bool doublePrecision;
};

inline std::vector<Programme> allProgrammes()
{
    return { { 44100.0, false }, { 44100.0, true }, { 96000.0, false }, { 96000.0, true } };
}

inline std::string describe (const testing::TestParamInfo<Programme>& info)
{
    return std::to_string ((int) info.param.sampleRate) + (info.param.doublePrecision ? "Hz_double" : "Hz_float");
}

/** The programme's input and the in-process output, as the reference step wrote them (empty when missing). */
template <typename Sample>
struct ReferenceRender
{
    std::vector<std::vector<Sample>> input, output;
    std::string inputPath, outputPath;
};

template <typename Sample>
ReferenceRender<Sample> loadReferenceRender (const std::string& directory, double sampleRate)
{
    constexpr bool doublePrecision = std::is_same_v<Sample, double>;
    const auto frames = ReferenceSignal::numFrames (sampleRate);
    ReferenceRender<Sample> render;
    render.inputPath = directory + "/" + ReferenceSignal::fileName ("input", sampleRate, doublePrecision);
    render.outputPath = directory + "/" + ReferenceSignal::fileName ("output", sampleRate, doublePrecision);
    render.input = ReferenceSignal::readFile<Sample> (render.inputPath, frames);
    render.output = ReferenceSignal::readFile<Sample> (render.outputPath, frames);
    return render;
}
