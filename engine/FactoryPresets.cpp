/*
 * Holds five named programs, each with fifteen normalised values in the same order as the
 * processor's float parameters, and applies them through those parameter objects. applyPreset
 * records the index first, then, if it names a program, sets each value through its parameter with
 * host notification. getPresetName falls back to the first program's name for any index out of
 * range. The static_assert ties the table's width to the processor's parameter count.
 */
#include "FactoryPresets.h"

#include "KorvaneAudioProcessor.h"

namespace
{
struct Program
{
    const char* name;
    // Input, Shape, Attack, Release, Output, then pins 1 to 10.
    float values[FactoryPresets::numValues];
};

// One program a line.
// clang-format off
const Program programs[FactoryPresets::numPresets] = {
    { "Default",      { 0.5f, 0.64f, 0.0f,  0.1f,  0.63f, 0.0f,   0.111f, 0.222f, 0.333f, 0.444f, 0.555f, 0.667f, 0.778f, 0.889f, 0.889f } },
    { "Gate",         { 0.5f, 0.9f,  0.15f, 0.0f,  0.5f,  0.0f,   0.0f,   0.0f,   0.667f, 0.667f, 0.667f, 0.667f, 0.778f, 0.889f, 0.889f } },
    { "VocalLeveler", { 0.5f, 0.9f,  0.2f,  0.15f, 0.5f,  0.1f,   0.34f,  0.58f,  0.778f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f } },
    { "INVERT",       { 0.5f, 0.64f, 0.0f,  0.1f,  0.63f, 1.0f,   0.889f, 0.778f, 0.666f, 0.555f, 0.444f, 0.333f, 0.222f, 0.111f, 0.0f } },
    { "Ducking",      { 0.5f, 0.64f, 0.0f,  0.1f,  0.5f,  0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.0f,   0.0f } },
};
// clang-format on

static_assert (FactoryPresets::numValues == KorvaneAudioProcessor::numFloatParameters);
} // namespace

FactoryPresets::FactoryPresets (KorvaneAudioProcessor& processorToControl)
    : processor (&processorToControl)
{
}

void FactoryPresets::applyPreset (int index)
{
    // Stored even when out of range, so getCurrentPreset reports that index while no value
    // changes.
    currentIndex = index;

    if (! juce::isPositiveAndBelow (index, numPresets))
        return;

    // Its size equals numValues by the static_assert, so values[i] stays in bounds.
    const auto targets = processor->getFloatParameters();

    // Every value is sent, changed or not, so that the host hears of all fifteen.
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i]->setValueNotifyingHost (targets[i]->convertTo0to1 (programs[index].values[i]));
}

juce::String FactoryPresets::getPresetName (int index) const
{
    return juce::isPositiveAndBelow (index, numPresets) ? programs[index].name : programs[0].name;
}

int FactoryPresets::getCurrentPreset() const noexcept
{
    return currentIndex;
}

int FactoryPresets::getNumPresets() const noexcept
{
    return numPresets;
}
