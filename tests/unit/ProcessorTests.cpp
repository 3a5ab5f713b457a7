/*
 * Tests the processor's fixed identity, its sixteen parameters, and how float parameters clamp and
 * snap host values. They also cover the starting pin lights, which bus layouts are accepted, and
 * that the processor can be created and destroyed without being prepared. Each test builds its own
 * processor and checks it against tables kept here.
 */
#include "KorvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterRow
{
    const char* id;
    const char* name;
    bool isBool;
    float defaultValue;
    const char* defaultText;
};

// The rows must follow the processor's parameter order, because the test pairs row i with
// parameter i. The text shows two decimals, so 0.555 reads "0.56"; the last two pins share 0.889.
const ParameterRow parameterTable[] = {
    { "dbEnable", "Enable", true, 1.0f, "On" },      { "dbInput", "Input", false, 0.5f, "0.50" },
    { "dbShape", "Shape", false, 0.64f, "0.64" },    { "dbAttack", "Attack", false, 0.0f, "0.00" },
    { "dbRelease", "Release", false, 0.1f, "0.10" }, { "dbOutput", "Output", false, 0.63f, "0.63" },
    { "dbPin_01", "-30dB", false, 0.0f, "0.00" },    { "dbPin_02", "-27dB", false, 0.111f, "0.11" },
    { "dbPin_03", "-24dB", false, 0.222f, "0.22" },  { "dbPin_04", "-21dB", false, 0.333f, "0.33" },
    { "dbPin_05", "-18dB", false, 0.444f, "0.44" },  { "dbPin_06", "-15dB", false, 0.555f, "0.56" },
    { "dbPin_07", "-12dB", false, 0.667f, "0.67" },  { "dbPin_08", "-9dB", false, 0.778f, "0.78" },
    { "dbPin_09", "-6dB", false, 0.889f, "0.89" },   { "dbPin_10", "-3dB", false, 0.889f, "0.89" },
};

// Builds a layout with exactly one input bus and one output bus.
juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout result;
    result.inputBuses.add (in);
    result.outputBuses.add (out);
    return result;
}
} // namespace

TEST (Processor, AnswersItsIdentity)
{
    KorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Korvane");
    EXPECT_EQ (processor.getNumPrograms(), 5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (Processor, HasTheSixteenParametersInOrder)
{
    KorvaneAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (parameterTable));

    for (int i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (parameterTable[i].id);
        const auto& row = parameterTable[i];
        // Every parameter must be a ranged parameter, otherwise the ASSERT stops this row before
        // any member is read.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->paramID, row.id);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, row.isBool);
        // Values live on the 0.001 grid, which can sit an ulp away from the nearest float to the decimal.
        EXPECT_FLOAT_EQ (ranged->getDefaultValue(), row.defaultValue);
        // A fresh processor holds each parameter at its default.
        EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue());
        EXPECT_EQ (ranged->getCurrentValueAsText(), row.defaultText);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_EQ (ranged->getLabel(), "");

        // The bool parameter has no normalisable range to check, so only the float parameters are
        // checked for the 0 to 1, 0.001-step, unskewed range.
        if (! row.isBool)
        {
            const auto& range = ranged->getNormalisableRange();
            EXPECT_EQ (range.start, 0.0f);
            EXPECT_EQ (range.end, 1.0f);
            EXPECT_EQ (range.interval, 0.001f);
            EXPECT_EQ (range.skew, 1.0f);
            EXPECT_EQ (ranged->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
        }
    }

    // The named pointers must be the same objects as the list entries at indices 0, 1 and 5, and
    // the pins must be at 6 + k.
    EXPECT_EQ (processor.enableParameter, parameters[0]);
    EXPECT_EQ (processor.inputParameter, parameters[1]);
    EXPECT_EQ (processor.outputParameter, parameters[5]);

    for (int k = 0; k < KorvaneAudioProcessor::numPins; ++k)
        EXPECT_EQ (processor.pinParameters[(size_t) k], parameters[6 + k]);
}

TEST (Processor, FloatParametersClampAndSnapWhatTheHostSets)
{
    struct Case
    {
        float hostValue;
        float expected;
        const char* text;
    };

    // Values 0.0004 above and below 0.123 both snap to 0.123, while 1.5 and -0.2 are clamped to
    // the ends of the range.
    const Case cases[] = {
        { 0.123f + 0.0004f, 0.123f, "0.12" },
        { 0.123f - 0.0004f, 0.123f, "0.12" },
        { 1.5f, 1.0f, "1.00" },
        { -0.2f, 0.0f, "0.00" },
    };

    KorvaneAudioProcessor processor;
    auto* pin = processor.pinParameters[4];

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostValue);
        // Because the range is 0 to 1, the normalised value fed to the host equals the plain
        // value, apart from the clamping.
        pin->setValueNotifyingHost (pin->convertTo0to1 (c.hostValue));
        EXPECT_FLOAT_EQ (pin->get(), c.expected);
        EXPECT_EQ (pin->getCurrentValueAsText(), c.text);
    }

    // Text typed into the host is read as a number and lands on the same grid.
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (pin)->getValueForText ("0.4567"), 0.457f);
}

TEST (Processor, StartsWithOnlyTheThirdPinLit)
{
    KorvaneAudioProcessor processor;
    // Only index 2 starts lit; the face test overwrites these lights before drawing.
    const int expected[] = { 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 };

    for (size_t k = 0; k < processor.pinLeds.size(); ++k)
        EXPECT_EQ (processor.pinLeds[k].load(), expected[k]) << "light " << k;
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
        const char* what;
    };

    // Layouts that are missing a bus entirely, as opposed to having a disabled bus.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (Set::stereo());
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());

    // Only mono-to-mono and stereo-to-stereo are accepted; mismatched, disabled, absent,
    // three-channel and four-channel layouts are all refused.
    const Case cases[] = {
        { layout (Set::mono(), Set::mono()), true, "mono to mono" },
        { layout (Set::stereo(), Set::stereo()), true, "stereo to stereo" },
        { layout (Set::mono(), Set::stereo()), false, "mono to stereo" },
        { layout (Set::stereo(), Set::mono()), false, "stereo to mono" },
        { layout (Set::disabled(), Set::stereo()), false, "disabled input" },
        { noInput, false, "no input bus" },
        { noOutput, false, "no output bus" },
        { layout (Set::createLCR(), Set::createLCR()), false, "three channels" },
        { layout (Set::quadraphonic(), Set::quadraphonic()), false, "four channels" },
    };

    KorvaneAudioProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (Processor, CanBeBuiltAndDestroyedWithoutBeingPrepared)
{
    // Anything left behind shows up in the leak check of the sanitizer build.
    for (int i = 0; i < 3; ++i)
    {
        // The plugin factory must return a KorvaneAudioProcessor; running it three times exercises
        // repeated construction and destruction without prepareToPlay.
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        ASSERT_NE (dynamic_cast<KorvaneAudioProcessor*> (processor.get()), nullptr);
    }
}
