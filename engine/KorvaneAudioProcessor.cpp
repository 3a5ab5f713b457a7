#include "KorvaneAudioProcessor.h"

#include "CurveCompressor.h"
#include "FactoryPresets.h"
#include "KorvaneAudioProcessorEditor.h"
#include "StateBlock.h"

#include <cmath>

namespace
{
constexpr const char* stateTag = "MYPLUGINSETTINGS";

struct FloatParameterInfo
{
    const char* id;
    const char* name;
    float defaultValue;
};

const FloatParameterInfo floatParameterInfos[] = {
    { "dbInput", "Input", 0.5f },     { "dbShape", "Shape", 0.64f },   { "dbAttack", "Attack", 0.0f },
    { "dbRelease", "Release", 0.1f }, { "dbOutput", "Output", 0.63f }, { "dbPin_01", "-30dB", 0.0f },
    { "dbPin_02", "-27dB", 0.111f },  { "dbPin_03", "-24dB", 0.222f }, { "dbPin_04", "-21dB", 0.333f },
    { "dbPin_05", "-18dB", 0.444f },  { "dbPin_06", "-15dB", 0.555f }, { "dbPin_07", "-12dB", 0.667f },
    { "dbPin_08", "-9dB", 0.778f },   { "dbPin_09", "-6dB", 0.889f },  { "dbPin_10", "-3dB", 0.889f },
};
} // namespace

KorvaneAudioProcessor::KorvaneAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    lastProgramIndex = -1;
    compressor = std::make_unique<CurveCompressor>();

    auto enable = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "dbEnable" }, "Enable", true);
    enableParameter = enable.get();
    addParameter (enable.release());

    juce::AudioParameterFloat** const floatMembers[] = {
        &inputParameter,   &shapeParameter,   &attackParameter,  &releaseParameter, &outputParameter,
        &pinParameters[0], &pinParameters[1], &pinParameters[2], &pinParameters[3], &pinParameters[4],
        &pinParameters[5], &pinParameters[6], &pinParameters[7], &pinParameters[8], &pinParameters[9],
    };

    for (size_t i = 0; i < std::size (floatParameterInfos); ++i)
    {
        const auto& info = floatParameterInfos[i];
        auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { info.id }, info.name, 0.0f,
                                                                      1.0f, info.defaultValue);
        // The texts keep the two decimals of the first range; values land on a finer grid.
        parameter->range = juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f);
        *floatMembers[i] = parameter.get();
        addParameter (parameter.release());
    }

    for (auto& led : pinLeds)
        led.store (0, std::memory_order_relaxed);
    pinLeds[2].store (1, std::memory_order_relaxed);

    presets = std::make_unique<FactoryPresets> (*this);
    presets->applyPreset (0);
}

KorvaneAudioProcessor::~KorvaneAudioProcessor() = default;

const juce::String KorvaneAudioProcessor::getName() const
{
    return "Korvane";
}

void KorvaneAudioProcessor::prepareToPlay (double, int)
{
    // The engine's state carries over, but for a state that went NaN or infinite, which would never recover.
    compressor->clearNonFiniteStates();
}

void KorvaneAudioProcessor::releaseResources() {}

void KorvaneAudioProcessor::reset()
{
    compressor->clearNonFiniteStates();
}

void KorvaneAudioProcessor::setPinLeds (int count) noexcept
{
    for (int k = 0; k < numPins; ++k)
        pinLeds[(size_t) k].store (count > k ? 1 : 0, std::memory_order_relaxed);
}

void KorvaneAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    process (buffer);
}

void KorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The engine widens each sample, works in double precision and rounds the result back: the same samples
    // as the double-precision callback on the widened block, without a second buffer.
    process (buffer);
}

template <typename Sample>
void KorvaneAudioProcessor::process (juce::AudioBuffer<Sample>& buffer) noexcept
{
    // Subnormals flushed whatever mode the host's thread is in; its mode comes back on return.
    const juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();
    const auto bufferChannels = buffer.getNumChannels();
    const auto totalIn = getTotalNumInputChannels();
    const auto totalOut = getTotalNumOutputChannels();

    for (auto ch = totalIn; ch < totalOut && ch < bufferChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    // The main input bus starts at channel 0. A channel that the host did not deliver counts as a null
    // pointer, so a short buffer ends the block instead of being read past its end.
    const auto busChannels = juce::jmin (getChannelCountOfBus (true, 0), bufferChannels);
    const bool mono = ! (totalIn >= 2 && totalOut >= 2);
    const auto* const* channels = buffer.getArrayOfReadPointers();
    const auto* leftChannel = busChannels > 0 ? channels[0] : nullptr;
    const auto* rightChannel = mono ? leftChannel : (busChannels > 1 ? channels[1] : nullptr);

    if (! enableParameter->get())
    {
        setPinLeds (0);
        return;
    }

    const auto sampleRate = getSampleRate();

    if (leftChannel == nullptr || rightChannel == nullptr)
        return;

    auto* const left = buffer.getWritePointer (0);
    auto* const right = mono ? left : buffer.getWritePointer (1);

    // The engine takes the samples in short runs and reads the parameters just before each run: a value
    // that changes while a block runs takes effect from the next run.
    struct ParameterReader : CurveCompressor::ControlSource
    {
        explicit ParameterReader (const KorvaneAudioProcessor& p)
            : processor (p)
        {
        }

        CurveCompressor::Controls read() noexcept override
        {
            CurveCompressor::Controls controls;
            controls.input = (double) processor.inputParameter->get();
            controls.shape = (double) processor.shapeParameter->get();
            controls.attack = (double) processor.attackParameter->get();
            controls.release = (double) processor.releaseParameter->get();
            controls.output = (double) processor.outputParameter->get();

            for (size_t k = 0; k < numPins; ++k)
                controls.pins[k] = (double) processor.pinParameters[k]->get();

            return controls;
        }

        const KorvaneAudioProcessor& processor;
    };

    ParameterReader parameters (*this);
    compressor->process (left, right, numSamples, sampleRate, parameters, mono);

    if (numSamples > 0)
        setPinLeds (compressor->currentSegment());
}

bool KorvaneAudioProcessor::supportsDoublePrecisionProcessing() const
{
    return true;
}
double KorvaneAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool KorvaneAudioProcessor::acceptsMidi() const
{
    return false;
}
bool KorvaneAudioProcessor::producesMidi() const
{
    return false;
}
bool KorvaneAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* KorvaneAudioProcessor::createEditor()
{
    return new KorvaneAudioProcessorEditor (*this);
}

bool KorvaneAudioProcessor::hasEditor() const
{
    return true;
}

std::array<juce::AudioParameterFloat*, KorvaneAudioProcessor::numFloatParameters>
KorvaneAudioProcessor::getFloatParameters() const noexcept
{
    return { inputParameter,   shapeParameter,   attackParameter,  releaseParameter, outputParameter,
             pinParameters[0], pinParameters[1], pinParameters[2], pinParameters[3], pinParameters[4],
             pinParameters[5], pinParameters[6], pinParameters[7], pinParameters[8], pinParameters[9] };
}

int KorvaneAudioProcessor::getNumPrograms()
{
    return presets->getNumPresets();
}

int KorvaneAudioProcessor::getCurrentProgram()
{
    return presets->getCurrentPreset();
}

void KorvaneAudioProcessor::setCurrentProgram (int index)
{
    if (index == lastProgramIndex)
        return;

    presets->applyPreset (index);
    lastProgramIndex = index;
}

const juce::String KorvaneAudioProcessor::getProgramName (int index)
{
    return presets->getPresetName (index);
}

void KorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

void KorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (stateTag);
    xml.setAttribute ("dbEnable", enableParameter->get() ? 1 : 0);

    for (auto* parameter : getFloatParameters())
        xml.setAttribute (parameter->paramID, (double) parameter->get());

    copyXmlToBinary (xml, destData);
}

void KorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StateBlock::readXml (data, sizeInBytes);

    // Compared here rather than with hasTagName, which asserts on a match that differs in case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTag))
        return;

    // A value that reads as NaN counts as missing: it would otherwise reach the engine.
    const auto readAttribute = [&xml] (const juce::String& name, double current)
    {
        const auto value = xml->getDoubleAttribute (name, current);
        return std::isnan (value) ? current : value;
    };

    *enableParameter = readAttribute ("dbEnable", enableParameter->get() ? 1.0 : 0.0) != 0.0;

    // Every value is sent, changed or not, as a program does.
    for (auto* parameter : getFloatParameters())
    {
        const auto value = (float) readAttribute (parameter->paramID, (double) parameter->get());
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

bool KorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getChannelSet (false, 0);

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getChannelSet (true, 0) == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvaneAudioProcessor();
}
