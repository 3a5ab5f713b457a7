#include "Vst2Plugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr VstInt32 fourCharCode (const char (&code)[5])
{
    return (VstInt32) (((unsigned) code[0] << 24) | ((unsigned) code[1] << 16) | ((unsigned) code[2] << 8)
                       | (unsigned) code[3]);
}

template <typename Sample>
std::vector<std::vector<Sample>> testTone (int frames)
{
    std::vector<std::vector<Sample>> channels (2, std::vector<Sample> ((size_t) frames));

    for (int i = 0; i < frames; ++i)
    {
        channels[0][(size_t) i] = (Sample) (0.5 * std::sin (0.05 * i));
        channels[1][(size_t) i] = (Sample) (0.25 * std::sin (0.031 * i));
    }

    return channels;
}
} // namespace

TEST (Vst2Host, DescribesItself)
{
    Vst2Plugin plugin (KORVANE_VST2_PATH);
    auto* effect = plugin.effect;

    EXPECT_EQ (effect->magic, Vst2Plugin::expectedMagic);
    EXPECT_EQ (effect->uniqueID, fourCharCode ("Svdw"));
    EXPECT_EQ (effect->version, 0x10003);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->numParams, 16);
    EXPECT_EQ (effect->numPrograms, 5);
    EXPECT_EQ (effect->initialDelay, 0);

    for (auto flag : { effFlagsHasEditor, effFlagsCanReplacing, effFlagsCanDoubleReplacing, effFlagsProgramChunks })
        EXPECT_NE (effect->flags & flag, 0) << "flag " << flag;

    EXPECT_EQ (effect->flags & effFlagsIsSynth, 0);
    EXPECT_EQ (plugin.dispatch (effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ (plugin.getString (effGetEffectName), "Korvane");
    EXPECT_EQ (plugin.getString (effGetVendorString), "MIRELTA");
    EXPECT_EQ (plugin.dispatch (effGetVendorVersion), 0x10003);

    const char* names[] = { "Enable", "Input", "Shape", "Attack", "Release", "Output", "-30dB", "-27dB",
                            "-24dB",  "-21dB", "-18dB", "-15dB",  "-12dB",   "-9dB",   "-6dB",  "-3dB" };

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (plugin.getString (effGetParamName, i), names[i]) << "parameter " << i;
}

TEST (Vst2Host, ProcessesInSingleAndDoublePrecision)
{
    Vst2Plugin plugin (KORVANE_VST2_PATH);

    plugin.prepare (48000.0, 256, false);
    auto floats = testTone<float> (256);
    const auto floatInput = floats;
    plugin.process (floats);

    plugin.prepare (48000.0, 256, true);
    auto doubles = testTone<double> (256);
    const auto doubleInput = doubles;
    plugin.process (doubles);

    // The default curve changes a -6 dB tone: the output is finite and differs from the input.
    for (int ch = 0; ch < 2; ++ch)
    {
        bool floatChanged = false, doubleChanged = false;

        for (size_t i = 0; i < 256; ++i)
        {
            ASSERT_TRUE (std::isfinite (floats[(size_t) ch][i]));
            ASSERT_TRUE (std::isfinite (doubles[(size_t) ch][i]));
            floatChanged |= floats[(size_t) ch][i] != floatInput[(size_t) ch][i];
            doubleChanged |= doubles[(size_t) ch][i] != doubleInput[(size_t) ch][i];
        }

        EXPECT_TRUE (floatChanged) << "channel " << ch;
        EXPECT_TRUE (doubleChanged) << "channel " << ch;
    }
}
