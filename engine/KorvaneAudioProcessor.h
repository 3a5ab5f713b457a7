#pragma once

#include "CurveCompressor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class FactoryPresets;

class KorvaneAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numPins = 10;
    static constexpr int numFloatParameters = 15;

    KorvaneAudioProcessor();
    ~KorvaneAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;

    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Input, Shape, Attack, Release, Output, then the pins in order: the order of programs and saved state. */
    std::array<juce::AudioParameterFloat*, numFloatParameters> getFloatParameters() const noexcept;

    /** Lights pin k + 1 when count > k; the rest go dark. Audio thread only. */
    void setPinLeds (int count) noexcept;

    // Owned by the base's parameter list; valid for the processor's whole life.
    juce::AudioParameterBool* enableParameter = nullptr;
    juce::AudioParameterFloat* inputParameter = nullptr;
    juce::AudioParameterFloat* shapeParameter = nullptr;
    juce::AudioParameterFloat* attackParameter = nullptr;
    juce::AudioParameterFloat* releaseParameter = nullptr;
    juce::AudioParameterFloat* outputParameter = nullptr;
    std::array<juce::AudioParameterFloat*, numPins> pinParameters {};

    // Meter lights, written by the audio thread and read by the editor: 1 = lit, 0 = dark.
    std::array<std::atomic<std::uint8_t>, numPins> pinLeds {};

    std::unique_ptr<CurveCompressor> compressor;
    std::unique_ptr<FactoryPresets> presets;
    // The last index given to setCurrentProgram. Hosts may select programs on one thread and ask for
    // the current one on another (VST3 does both on the audio thread too), hence atomic.
    std::atomic<int> lastProgramIndex { -1 };

private:
    template <typename Sample>
    void process (juce::AudioBuffer<Sample>& buffer) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneAudioProcessor)
};
