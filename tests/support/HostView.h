#pragma once

#include "KorvaneAudioProcessor.h"

#include <cmath>
#include <vector>

/** What a host hears from a processor: every parameter notification in order, and change gestures. */
class HostView : public juce::AudioProcessorListener
{
public:
    struct Change
    {
        int index;
        float value;
    };

    explicit HostView (juce::AudioProcessor& processorToWatch)
        : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~HostView() override { processor.removeListener (this); }

    std::vector<int> changedIndexes() const
    {
        std::vector<int> indexes;

        for (const auto& change : changes)
            indexes.push_back (change.index);

        return indexes;
    }

    void clear()
    {
        changes.clear();
        gestures = 0;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    std::vector<Change> changes;
    int gestures = 0;

private:
    juce::AudioProcessor& processor;
};

/** Host indexes 1 to 15: the float parameters in the order programs and saved states write them. */
inline std::vector<int> floatParameterIndexes()
{
    std::vector<int> indexes;

    for (int i = 1; i <= KorvaneAudioProcessor::numFloatParameters; ++i)
        indexes.push_back (i);

    return indexes;
}

/** All sixteen normalised values in host order. */
inline std::vector<float> parameterValues (const juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

/** A legal float value: within 0 to 1 and exactly on the 0.001 grid the parameters snap to. */
inline bool isOnGrid (float value)
{
    if (! (value >= 0.0f && value <= 1.0f))
        return false;

    return value == 0.001f * (float) std::lround (value * 1000.0);
}
