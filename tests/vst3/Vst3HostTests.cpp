#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
bool waitFor (const std::atomic<int>& counter)
{
    for (int i = 0; i < 200 && counter == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return counter > 0;
}

// The controller keeps doubles; the plug-in's parameters hold floats on a grid of 0.001.
void expectValues (const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6) << "parameter " << i;
}
} // namespace

// A host reopening a session sets the saved program through the controller, then restores the saved
// state. The program's values must not come back to the host as edits, which it would apply after the
// restore; the controller takes them over and asks the host to read all values again instead.
TEST (Vst3Host, AProgramTheHostSetsIsNotEchoedBackAsEdits)
{
    std::vector<char> saved;
    std::vector<double> savedValues;
    double gate = 0.0;

    {
        Vst3Plugin session (KORVANE_VST3_MODULE);
        ASSERT_EQ (session.numPrograms, 5);
        gate = 1.0 / (session.numPrograms - 1);
        session.setValue (session.programParameterId, gate);
        session.processBlock();

        // Input, Shape, Attack, Release, Output and a pin, edited after the program.
        for (const auto& [index, value] :
             { std::pair { 1, 0.321 }, { 2, 0.7 }, { 3, 0.05 }, { 4, 0.6 }, { 5, 0.8 }, { 9, 0.5 } })
            session.setValue (session.parameterIds[(size_t) index], value);

        session.processBlock();
        session.processBlock();
        saved = session.getState();
        savedValues = session.getValues();
        ASSERT_FALSE (saved.empty());
    }

    Vst3Plugin reopened (KORVANE_VST3_MODULE);
    reopened.setValue (reopened.programParameterId, gate);
    EXPECT_EQ (reopened.performEdits, 0);
    EXPECT_TRUE (waitFor (reopened.valueRestarts));

    ASSERT_EQ (reopened.setState (saved), Steinberg::kResultTrue);
    reopened.processBlock();
    reopened.processBlock();

    EXPECT_EQ (reopened.performEdits, 0);
    EXPECT_EQ (reopened.reportedChanges, 0);
    expectValues (reopened.getValues(), savedValues);
    EXPECT_EQ (reopened.getState(), saved);
}

// Some hosts' streams hand out a state in pieces: each read must go on where the last one ended.
TEST (Vst3Host, AStateReadInPiecesRestoresExactly)
{
    std::vector<char> saved;
    std::vector<double> savedValues;

    {
        Vst3Plugin session (KORVANE_VST3_MODULE);

        for (const auto& [index, value] : { std::pair { 1, 0.321 }, { 2, 0.7 }, { 12, 0.05 } })
            session.setValue (session.parameterIds[(size_t) index], value);

        session.processBlock();
        saved = session.getState();
        savedValues = session.getValues();
    }

    for (const int piece : { 1, 7, 100 })
    {
        SCOPED_TRACE (piece);
        Vst3Plugin reopened (KORVANE_VST3_MODULE);
        ASSERT_EQ (reopened.setState (saved, piece), Steinberg::kResultTrue);
        expectValues (reopened.getValues(), savedValues);
        EXPECT_EQ (reopened.getState(), saved);
    }
}
