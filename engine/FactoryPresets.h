#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class KorvaneAudioProcessor;

/** The five factory programs: fixed values for the five knobs and the ten pins. Enable is never touched. */
class FactoryPresets
{
public:
    static constexpr int numPresets = 5;
    static constexpr int numValues = 15;

    explicit FactoryPresets (KorvaneAudioProcessor& processorToControl);

    /** Remembers the index and, when it names a program, sets the fifteen values with host notification. */
    void applyPreset (int index);

    juce::String getPresetName (int index) const;
    int getCurrentPreset() const noexcept;
    int getNumPresets() const noexcept;

private:
    KorvaneAudioProcessor* processor;
    std::atomic<int> currentIndex { 0 }; // read by getCurrentProgram on any host thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FactoryPresets)
};
