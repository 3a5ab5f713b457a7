#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// The controller keeps doubles; the plug-in's parameters hold floats on a grid of 0.001.
void expectValues (const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6) << "parameter " << i;
}

// Enable, then Input, Shape, Attack, Release, Output and the pins from -30 dB to -3 dB: what the host must read
// after each program. No program touches Enable.
// clang-format off
const std::array<std::vector<double>, 5> programValues { {
    { 1, 0.5, 0.64, 0,    0.1,  0.63, 0,     0.111, 0.222, 0.333, 0.444, 0.555, 0.667, 0.778, 0.889, 0.889 },
    { 1, 0.5, 0.9,  0.15, 0,    0.5,  0,     0,     0,     0.667, 0.667, 0.667, 0.667, 0.778, 0.889, 0.889 },
    { 1, 0.5, 0.9,  0.2,  0.15, 0.5,  0.1,   0.34,  0.58,  0.778, 0.778, 0.778, 0.778, 0.778, 0.778, 0.778 },
    { 1, 0.5, 0.64, 0,    0.1,  0.63, 1,     0.889, 0.778, 0.666, 0.555, 0.444, 0.333, 0.222, 0.111, 0 },
    { 1, 0.5, 0.64, 0,    0.1,  0.5,  0.889, 0.889, 0.889, 0.889, 0.889, 0.889, 0.889, 0.889, 0,     0 },
} };
// clang-format on

std::vector<double> pluginValues (Vst3Plugin& host)
{
    const auto values = host.getValues();
    return { values.begin(), values.begin() + 16 };
}

bool holdsProgram (Vst3Plugin& host, int program)
{
    const auto values = pluginValues (host);
    const auto& expected = programValues[(size_t) program];

    for (size_t i = 0; i < values.size(); ++i)
        if (std::abs (values[i] - expected[i]) > 1.0e-6)
            return false;

    return true;
}

enum class Editor
{
    neverOpened,
    open,
    closedAgain
};

const char* describe (Editor editor)
{
    return editor == Editor::neverOpened ? "never opened" : editor == Editor::open ? "open" : "closed again";
}

// After one of the host's calls that asks for a restart: nothing called back into the host from inside the call,
// and the restart came afterwards, on the host's UI thread (this one) where the host offers its run loop.
testing::AssertionResult restartCameAfterTheCall (Vst3Plugin& host, int restartsBefore, bool onUiThread)
{
    if (host.callsInsideHostCalls != 0)
        return testing::AssertionFailure() << host.callsInsideHostCalls << " calls back into the host inside its call";

    if (! host.runUntil ([&] { return host.valueRestarts > restartsBefore; }, std::chrono::seconds (5)))
        return testing::AssertionFailure() << "no restart within 5 s";

    if (host.restartsLockedOut != 0)
        return testing::AssertionFailure() << host.restartsLockedOut << " restarts waited in vain for the host's lock";

    if (onUiThread && host.restartThread.load() != std::this_thread::get_id())
        return testing::AssertionFailure() << "the restart came on another thread than the host's UI thread";

    return testing::AssertionSuccess();
}
} // namespace

// Ardour 7.3 holds its process lock while it sets the program parameter on the controller, and while it sets the
// states of a preset; its restartComponent takes the same lock, which is not recursive. So nothing may call back
// into the host from inside those calls. The restart comes afterwards: on the host's UI thread where the host
// offers its run loop (on its component handler, or on an open editor's frame), else from the plug-in's own
// message thread. Then the host's values are the program's, and what the host edits next is kept.
TEST (Vst3Host, ProgramsAndPresetsTheHostLoadsWhileHoldingItsLockComeBackAfterTheCall)
{
    struct Case
    {
        bool runLoopOnHandler;
        Editor editor;
    };

    for (const auto& [runLoopOnHandler, editor] :
         { Case { true, Editor::neverOpened }, Case { true, Editor::open }, Case { true, Editor::closedAgain },
           Case { false, Editor::neverOpened }, Case { false, Editor::open }, Case { false, Editor::closedAgain } })
    {
        SCOPED_TRACE (testing::Message() << "run loop on the component handler: " << runLoopOnHandler << ", editor "
                                         << describe (editor));
        Vst3Plugin host (KORVANE_VST3_MODULE, { runLoopOnHandler });
        ASSERT_EQ (host.numPrograms, 5);

        if (editor != Editor::neverOpened)
        {
            host.openEditor();
            host.runUntil ([] { return false; }, std::chrono::milliseconds (300));
        }

        if (editor == Editor::closedAgain)
            host.closeEditor();

        const auto onUiThread = runLoopOnHandler || editor == Editor::open;
        const auto saved = host.getState();

        // "Default" is in force already; it comes last, after the others have changed every value it sets.
        for (const int program : { 1, 2, 3, 4, 0 })
        {
            SCOPED_TRACE (testing::Message() << "program " << program);
            const int restartsBefore = host.valueRestarts;
            host.selectProgram (program);
            ASSERT_TRUE (restartCameAfterTheCall (host, restartsBefore, onUiThread));
            expectValues (pluginValues (host), programValues[(size_t) program]);
            host.processBlock();
        }

        // A preset of the user's: the states that the host sets, holding its lock.
        host.selectProgram (3);
        ASSERT_TRUE (host.runUntil ([&] { return holdsProgram (host, 3); }, std::chrono::seconds (5)));
        const int restartsBefore = host.valueRestarts;
        ASSERT_EQ (host.setState (saved), Steinberg::kResultTrue);
        ASSERT_TRUE (restartCameAfterTheCall (host, restartsBefore, onUiThread));
        expectValues (pluginValues (host), programValues[0]);

        // What the host edits after a program is the host's: kept, and not echoed back.
        host.selectProgram (2);
        host.setValue (host.parameterIds[2], 0.123);
        host.processBlock();
        host.runUntil ([] { return false; }, std::chrono::milliseconds (100));
        host.processBlock();
        EXPECT_NEAR (host.getValues()[2], 0.123, 1.0e-6);
        EXPECT_EQ (host.performEdits, 0);
        EXPECT_EQ (host.reportedChanges, 0);
    }
}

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
    EXPECT_TRUE (reopened.runUntil ([&] { return reopened.valueRestarts > 0; }, std::chrono::seconds (2)));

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
