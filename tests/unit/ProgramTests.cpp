/*
 * Checks the five factory programs: each one sets the fifteen float parameters to its row of
 * programTable, leaves Enable alone, and reaches a HostView as fifteen value changes without
 * gestures. One test walks a single processor through a sequence of program indexes. It pins down
 * when a selection applies values and what getCurrentProgram reports afterwards. Another shows
 * that program names stay fixed whatever changeProgramName is given. programTable supplies every
 * expected value and name, indexed by program number.
 */
#include "HostView.h"
#include "KorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
struct ProgramRow
{
    const char* name;
    // Input, Shape, Attack, Release, Output, pins 1 to 10.
    float values[KorvaneAudioProcessor::numFloatParameters];
};

// Row order must match program numbers 0 to 4, since the tests index this array with the program
// number and expect getNumPrograms to be 5.
const ProgramRow programTable[] = {
    { "Default",
      { 0.5f, 0.64f, 0, 0.1f, 0.63f, 0, 0.111f, 0.222f, 0.333f, 0.444f, 0.555f, 0.667f, 0.778f, 0.889f, 0.889f } },
    { "Gate", { 0.5f, 0.9f, 0.15f, 0, 0.5f, 0, 0, 0, 0.667f, 0.667f, 0.667f, 0.667f, 0.778f, 0.889f, 0.889f } },
    { "VocalLeveler",
      { 0.5f, 0.9f, 0.2f, 0.15f, 0.5f, 0.1f, 0.34f, 0.58f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f } },
    { "INVERT",
      { 0.5f, 0.64f, 0, 0.1f, 0.63f, 1.0f, 0.889f, 0.778f, 0.666f, 0.555f, 0.444f, 0.333f, 0.222f, 0.111f, 0 } },
    { "Ducking", { 0.5f, 0.64f, 0, 0.1f, 0.5f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0, 0 } },
};

/** Checks the fifteen float values against a program's row: nearest grid value to each table value. */
void expectProgramValues (const KorvaneAudioProcessor& processor, int program)
{
    const auto parameters = processor.getFloatParameters();

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto value = parameters[i]->get();
        EXPECT_FLOAT_EQ (value, programTable[program].values[i]) << parameters[i]->paramID;
        EXPECT_TRUE (isOnGrid (value)) << parameters[i]->paramID << " = " << value;
    }
}
} // namespace

TEST (Programs, EachProgramSetsItsFifteenValuesAndLeavesEnableAlone)
{
    // Each program runs with Enable both on and off, on a fresh processor each time, so a program
    // that wrote Enable would fail one of the two runs.
    for (int program = 0; program < 5; ++program)
    {
        for (const bool enabled : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "program " << program << ", enable " << enabled);
            KorvaneAudioProcessor processor;
            *processor.enableParameter = enabled;
            // The view is made after Enable is set, so only what setCurrentProgram does is
            // recorded.
            HostView host (processor);

            processor.setCurrentProgram (program);

            expectProgramValues (processor, program);
            EXPECT_EQ (processor.enableParameter->get(), enabled);
            EXPECT_EQ (processor.getCurrentProgram(), program);
            EXPECT_EQ (processor.getProgramName (program), programTable[program].name);

            // All fifteen are announced, in order, changed or not (a new processor already holds program 0),
            // with the values the parameters now hold and without change gestures.
            ASSERT_EQ (host.changedIndexes(), floatParameterIndexes());
            EXPECT_EQ (host.gestures, 0);

            // Each recorded value must equal the parameter's normalised value as it now stands.
            for (const auto& change : host.changes)
                EXPECT_EQ (change.value, processor.getParameters()[change.index]->getValue()) << change.index;
        }
    }
}

TEST (Programs, ANewProcessorHoldsProgramZero)
{
    KorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.enableParameter->get());
    expectProgramValues (processor, 0);
}

// Read from the steps: a request equal to the one before changes nothing, any other index from 0
// to 4 applies that program, and any other index only changes what getCurrentProgram reports. A
// new processor reports 0, yet treats a first 0 as new and a first -1 as a repeat.
TEST (Programs, SelectionFollowsTheLastIndexRule)
{
    constexpr int unchanged = -1;

    struct Step
    {
        const char* what;
        int index;
        // 15 when the step applies a program, otherwise 0.
        size_t notifications;
        int current;
        int valuesOf; // program whose values the parameters then hold, or unchanged
    };

    // One processor walks through the steps; before each step pin 5 is set to an edited value, so that a
    // step which applies nothing shows it still.
    const Step steps[] = {
        { "-1 on a new processor does nothing", -1, 0, 0, unchanged },
        { "0 on a new processor applies program 0 again", 0, 15, 0, 0 },
        { "0 again does nothing", 0, 0, 0, unchanged },
        { "1 applies program 1", 1, 15, 1, 1 },
        { "1 again keeps the edit", 1, 0, 1, unchanged },
        { "2", 2, 15, 2, 2 },
        { "1 brings program 1 back", 1, 15, 1, 1 },
        { "7 sets nothing but is reported", 7, 0, 7, unchanged },
        { "7 again does nothing", 7, 0, 7, unchanged },
        { "0 after 7 applies program 0", 0, 15, 0, 0 },
        { "-1 after 0 sets nothing but is reported", -1, 0, -1, unchanged },
        { "4", 4, 15, 4, 4 },
        { "INT_MIN", INT_MIN, 0, INT_MIN, unchanged },
        { "3", 3, 15, 3, 3 },
    };

    KorvaneAudioProcessor processor;
    auto* editedPin = processor.pinParameters[4];
    // 0.321 lies on the 0.001 grid and is in no program row, so a step that applies nothing leaves
    // it visibly in place.
    const float editedValue = 0.001f * 321.0f;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        editedPin->setValueNotifyingHost (editedPin->convertTo0to1 (editedValue));
        *processor.enableParameter = ! processor.enableParameter->get();
        const auto enabledBefore = processor.enableParameter->get();
        const auto before = parameterValues (processor);
        HostView host (processor);

        processor.setCurrentProgram (step.index);

        EXPECT_EQ (host.changes.size(), step.notifications);
        EXPECT_EQ (processor.getCurrentProgram(), step.current);
        EXPECT_EQ (processor.enableParameter->get(), enabledBefore);

        if (step.valuesOf == unchanged)
            EXPECT_EQ (parameterValues (processor), before);
        else
            expectProgramValues (processor, step.valuesOf);
    }
}

TEST (Programs, NamesAreFixed)
{
    struct Case
    {
        int index;
        const char* name;
    };

    // Any index outside 0 to 4, the extremes of int included, reads as the name of program 0.
    const Case cases[] = { { 0, "Default" },       { 1, "Gate" },         { 2, "VocalLeveler" }, { 3, "INVERT" },
                           { 4, "Ducking" },       { 5, "Default" },      { 7, "Default" },      { -1, "Default" },
                           { INT_MIN, "Default" }, { INT_MAX, "Default" } };

    KorvaneAudioProcessor processor;

    // Renaming all five programs must have no effect, because the expected names below are the
    // factory ones.
    for (int i = 0; i < 5; ++i)
        processor.changeProgramName (i, "Renamed");

    for (const auto& c : cases)
        EXPECT_EQ (processor.getProgramName (c.index), c.name) << c.index;
}
