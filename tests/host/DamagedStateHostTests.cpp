#include "HostedPlugin.h"
#include "PrivateDataTrailer.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
std::vector<float> valuesOf (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

/** Sets values through the hosting's parameters; saving the state hands them on to the plug-in. */
void setValues (juce::AudioPluginInstance& plugin, const std::map<int, float>& values)
{
    for (const auto& [index, value] : values)
        plugin.getParameters()[index]->setValueNotifyingHost (value);

    juce::MemoryBlock flushed;
    plugin.getStateInformation (flushed);
}

void expectValues (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6f) << "parameter " << i;
}

/** The component's own state inside the hosting's saved block. */
std::vector<char> componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto* bytes = static_cast<const char*> (component.getData());
    return { bytes, bytes + component.getSize() };
}

/** What the hosting hands to IComponent::setState and IEditController::setComponentState. */
juce::MemoryBlock hostingBlockFor (const std::vector<char>& componentState)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (componentState.data(), componentState.size()).toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}
} // namespace

// A damaged size field in the client's trailing section must neither crash nor read outside the state:
// the section is ignored and the settings come from the state's own block.
TEST (HostedVst3State, DamagedPrivateSectionSizesRestoreTheIntactSettings)
{
    auto pluginFormat = HostedPlugin::createFormat (HostedPlugin::Format::vst3);
    auto source = HostedPlugin::load (*pluginFormat, HostedPlugin::Format::vst3, 48000.0, 256);
    ASSERT_NE (source, nullptr);
    setValues (*source, { { 1, 0.321f }, { 2, 0.9f }, { 9, 0.5f }, { 15, 0.25f } });
    const auto saved = valuesOf (*source);
    const auto state = componentStateOf (*source);
    ASSERT_TRUE (PrivateDataTrailer::endsWithTrailer (state)) << state.size();

    for (const auto& [name, damaged] : PrivateDataTrailer::damagedVariants (state))
    {
        SCOPED_TRACE (name);
        auto target = HostedPlugin::load (*pluginFormat, HostedPlugin::Format::vst3, 48000.0, 256);
        ASSERT_NE (target, nullptr);
        setValues (*target, { { 1, 0.7f }, { 3, 0.2f }, { 6, 1.0f } });

        const auto block = hostingBlockFor (damaged);
        target->setStateInformation (block.getData(), (int) block.getSize());

        expectValues (valuesOf (*target), saved);
    }
}

// Private data that fits but whose counts do not: the client's reader must not reserve, loop or recurse
// on the counts' word, and the settings still come from the state's own block.
TEST (HostedVst3State, DamagedPrivateDataRestoresTheIntactSettings)
{
    auto pluginFormat = HostedPlugin::createFormat (HostedPlugin::Format::vst3);
    auto source = HostedPlugin::load (*pluginFormat, HostedPlugin::Format::vst3, 48000.0, 256);
    ASSERT_NE (source, nullptr);
    setValues (*source, { { 2, 0.9f }, { 9, 0.5f } });
    const auto saved = valuesOf (*source);
    const auto block = PrivateDataTrailer::withoutSection (componentStateOf (*source));

    std::string deepTree;

    for (int i = 0; i < 200000; ++i)
        deepTree += std::string ("t\0\0\x01\x01", 5);

    const std::pair<const char*, std::string> privateData[] = {
        { "2^31 - 1 children", std::string ("JUCEPrivateData\0\0\x04\xff\xff\xff\x7f", 21) },
        { "an array of 2^31 - 1 values", std::string ("JUCEPrivateData\0\x01\x01"
                                                      "Bypass\0\x01\x06\x07\x04\xff\xff\xff\x7f\0",
                                                      33) },
        { "a property of 2^31 - 1 bytes", std::string ("JUCEPrivateData\0\x01\x01"
                                                       "Bypass\0\x04\xff\xff\xff\x7f\x08\0",
                                                       31) },
        { "200000 levels of nesting", "JUCEPrivateData" + std::string (1, '\0') + deepTree },
    };

    for (const auto& [name, data] : privateData)
    {
        SCOPED_TRACE (name);
        auto target = HostedPlugin::load (*pluginFormat, HostedPlugin::Format::vst3, 48000.0, 256);
        ASSERT_NE (target, nullptr);
        setValues (*target, { { 1, 0.7f } });

        const auto state = hostingBlockFor (PrivateDataTrailer::append (block, { data.begin(), data.end() }));
        target->setStateInformation (state.getData(), (int) state.getSize());

        expectValues (valuesOf (*target), saved);
    }
}
