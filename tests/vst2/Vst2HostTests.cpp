/*
 * Loads the built VST 2 module through Vst2Plugin and checks what a host sees: its identity fields
 * and flags, names, processing in single and double precision, the program list and program
 * selection, and chunks that carry state to a second instance. The last test also appends a
 * trailing section with PrivateDataTrailer and damages it in several ways, and checks that the
 * chunk still restores. Each test creates fresh instances, so no state carries over from one test
 * to another.
 */
#include "PrivateDataTrailer.h"
#include "Vst2Plugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Packs four characters big-endian, with the first in the high byte: "abcd" gives 0x61626364. The
// array size of 5 accepts the literal with its terminator, which is ignored.
constexpr VstInt32 fourCharCode (const char (&code)[5])
{
    return (VstInt32) (((unsigned) code[0] << 24) | ((unsigned) code[1] << 16) | ((unsigned) code[2] << 8)
                       | (unsigned) code[3]);
}

// Two channels of sines at different rates, peaking at 0.5 on the left (about -6 dB) and 0.25 on
// the right.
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

    // Each of these capability flags must be set.
    for (auto flag : { effFlagsHasEditor, effFlagsCanReplacing, effFlagsCanDoubleReplacing, effFlagsProgramChunks })
        EXPECT_NE (effect->flags & flag, 0) << "flag " << flag;

    // The flag must be clear, so a host treats the module as an effect rather than a synth.
    EXPECT_EQ (effect->flags & effFlagsIsSynth, 0);
    EXPECT_EQ (plugin.dispatch (effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ (plugin.getString (effGetEffectName), "Korvane");
    EXPECT_EQ (plugin.getString (effGetVendorString), "MIRELTA");
    EXPECT_EQ (plugin.dispatch (effGetVendorVersion), 0x10003);

    const char* names[] = { "Enable", "Input", "Shape", "Attack", "Release", "Output", "-30dB", "-27dB",
                            "-24dB",  "-21dB", "-18dB", "-15dB",  "-12dB",   "-9dB",   "-6dB",  "-3dB" };

    // Names are matched by index to the sixteen parameters.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (plugin.getString (effGetParamName, i), names[i]) << "parameter " << i;
}

TEST (Vst2Host, ProcessesInSingleAndDoublePrecision)
{
    Vst2Plugin plugin (KORVANE_VST2_PATH);

    // Float processing runs first and double processing second, each after its own prepare call
    // and on its own test tone.
    plugin.prepare (48000.0, 256, false);
    auto floats = testTone<float> (256);
    // Copies are kept because process overwrites the buffers in place.
    const auto floatInput = floats;
    plugin.process (floats);

    plugin.prepare (48000.0, 256, true);
    auto doubles = testTone<double> (256);
    const auto doubleInput = doubles;
    plugin.process (doubles);

    // The default curve changes a -6 dB tone: the output is finite and differs from the input.
    for (int ch = 0; ch < 2; ++ch)
    {
        // A channel passes if any single sample differs from its input.
        bool floatChanged = false, doubleChanged = false;

        for (size_t i = 0; i < 256; ++i)
        {
            // ASSERT stops at the first non-finite sample rather than reporting every one.
            ASSERT_TRUE (std::isfinite (floats[(size_t) ch][i]));
            ASSERT_TRUE (std::isfinite (doubles[(size_t) ch][i]));
            floatChanged |= floats[(size_t) ch][i] != floatInput[(size_t) ch][i];
            doubleChanged |= doubles[(size_t) ch][i] != doubleInput[(size_t) ch][i];
        }

        EXPECT_TRUE (floatChanged) << "channel " << ch;
        EXPECT_TRUE (doubleChanged) << "channel " << ch;
    }
}

TEST (Vst2Host, ListsAndSelectsThePrograms)
{
    Vst2Plugin plugin (KORVANE_VST2_PATH);
    const char* names[] = { "Default", "Gate", "VocalLeveler", "INVERT", "Ducking" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (plugin.getString (effGetProgramNameIndexed, i), names[i]) << "program " << i;

    EXPECT_EQ (plugin.dispatch (effGetProgram), 0);
    EXPECT_EQ (plugin.getString (effGetProgramName), "Default");

    // Enable is off before and stays off: programs never touch it.
    plugin.effect->setParameter (plugin.effect, 0, 0.0f);
    // The program index travels in the value argument.
    plugin.dispatch (effSetProgram, 0, 3);

    EXPECT_EQ (plugin.dispatch (effGetProgram), 3);
    EXPECT_EQ (plugin.getString (effGetProgramName), "INVERT");

    // Enable, Input, Shape, Attack, Release, Output, pins 1 to 10 of program INVERT.
    const float expected[] = { 0.0f,   0.5f,   0.64f,  0.0f,   0.1f,   0.63f,  1.0f,   0.889f,
                               0.778f, 0.666f, 0.555f, 0.444f, 0.333f, 0.222f, 0.111f, 0.0f };
    const auto values = plugin.getParameters();
    // The size check guards the indexed loop below.
    ASSERT_EQ (values.size(), std::size (expected));

    // Normalized values are compared with a tolerance of 1e-6, since the listed values are
    // rounded.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], expected[i], 1.0e-6) << "parameter " << i;
}

TEST (Vst2Host, ChunksCarryTheStateToASecondInstance)
{
    // false gives the bank chunk and true gives the program chunk, each checked in the same way.
    for (const bool programOnly : { false, true })
    {
        SCOPED_TRACE (programOnly ? "program chunk" : "bank chunk");
        Vst2Plugin first (KORVANE_VST2_PATH);
        first.dispatch (effSetProgram, 0, 2);
        // These are set after the program is selected, so the saved state differs from both the
        // program's values and the defaults.
        first.effect->setParameter (first.effect, 0, 0.0f);
        first.effect->setParameter (first.effect, 1, 0.123f);
        first.effect->setParameter (first.effect, 9, 0.5f);

        const auto chunk = first.getChunk (programOnly);
        // The chunk must be longer than 9 bytes and start with the four bytes "VC2!".
        ASSERT_GT (chunk.size(), 9u);
        EXPECT_EQ (std::string (chunk.data(), 4), "VC2!");

        Vst2Plugin second (KORVANE_VST2_PATH);
        // The defaults are captured before restoring, to prove that setChunk changed something.
        const auto defaults = second.getParameters();
        second.setChunk (chunk, programOnly);

        const auto values = second.getParameters();
        EXPECT_EQ (values, first.getParameters());
        EXPECT_NE (values, defaults);
        // Saving again from the second instance must give the identical bytes.
        EXPECT_EQ (second.getChunk (programOnly), chunk);
        // The program index is not part of the state.
        EXPECT_EQ (second.dispatch (effGetProgram), 0);
    }
}

// A chunk that carries the VST3 client's trailing section, its size field damaged: the chunk's own block
// still restores its settings, in bank and program chunks alike.
TEST (Vst2Host, ChunksWithADamagedTrailingSectionRestoreTheirSettings)
{
    // The private data the VST3 client writes: a tree "JUCEPrivateData" holding Bypass = false.
    const std::string privateData ("JUCEPrivateData\0\x01\x01"
                                   "Bypass\0\x01\x01\x03\0",
                                   29);

    for (const bool programOnly : { false, true })
    {
        SCOPED_TRACE (programOnly ? "program chunk" : "bank chunk");
        Vst2Plugin source (KORVANE_VST2_PATH);
        source.dispatch (effSetProgram, 0, 1);
        source.effect->setParameter (source.effect, 1, 0.321f);
        source.effect->setParameter (source.effect, 9, 0.5f);
        const auto saved = source.getParameters();
        // The trailer is appended to a valid chunk, so only the trailing section gets damaged.
        const auto chunk =
            PrivateDataTrailer::append (source.getChunk (programOnly), { privateData.begin(), privateData.end() });

        for (const auto& [name, damaged] : PrivateDataTrailer::damagedVariants (chunk))
        {
            SCOPED_TRACE (name);
            Vst2Plugin target (KORVANE_VST2_PATH);
            // The target starts on another program, and the ASSERT confirms that its values differ
            // from the saved ones, so a passing restore cannot be a coincidence.
            target.dispatch (effSetProgram, 0, 3);
            ASSERT_NE (target.getParameters(), saved);

            target.setChunk (damaged, programOnly);
            EXPECT_EQ (target.getParameters(), saved);
        }
    }
}
