// The built LV2 in a small host of its own: parameter values that are not finite, sent as patch:Set messages
// the way LV2 hosts automate JUCE plug-ins.

#include "Lv2Plugin.h"

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
class Lv2Session
{
public:
    static constexpr uint32_t blockSize = 256;

    Lv2Session()
    {
        lv2_atom_forge_init (&forge, &plugin.getUridMap());

        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            plugin.connect (ch, inputs[ch].data());
            plugin.connect (2 + ch, outputs[ch].data());
        }

        plugin.connect (4, input.data());
        plugin.connect (5, output.data());
        plugin.connect (6, &latency);
        plugin.connect (7, &freeWheeling);
        plugin.connect (8, &enabled);
        plugin.activate();
    }

    /** Runs one block of this input with the parameter set first, when a name is given; returns the output. */
    std::array<std::vector<float>, 2> run (const std::array<std::vector<float>, 2>& samples,
                                           const std::string& parameterId = {}, float value = 0.0f)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        if (! parameterId.empty())
        {
            auto& map = plugin.getUridMap();
            const auto urid = [&map] (const std::string& uri) { return map.map (map.handle, uri.c_str()); };
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urid (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urid ("urn:mirelta:korvane:" + parameterId));
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);

        // The output sequence offers its whole buffer to the plug-in.
        auto* out = reinterpret_cast<LV2_Atom*> (output.data());
        out->size = (uint32_t) (output.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        out->type = plugin.getUridMap().map (plugin.getUridMap().handle, LV2_ATOM__Chunk);

        inputs = samples;
        plugin.run (blockSize);
        return outputs;
    }

    Lv2Plugin plugin { KORVANE_LV2_MODULE, KORVANE_LV2_BUNDLE };

private:
    LV2_Atom_Forge forge {};
    std::array<std::vector<float>, 2> inputs { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::array<std::vector<float>, 2> outputs { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::vector<uint64_t> input = std::vector<uint64_t> (2048), output = std::vector<uint64_t> (2048);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};
} // namespace

// A NaN or an infinity that a host sends leaves the last finite value in force: the poked plug-in gives the
// very samples and state of one that never got it, before and after a good value comes back.
TEST (Lv2Automation, ValuesThatAreNotFiniteChangeNothing)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    for (const auto* id : { "dbEnable", "dbInput", "dbShape", "dbPin_04" })
        for (auto bad : badValues)
        {
            SCOPED_TRACE (testing::Message() << id << ", " << bad);
            Lv2Session poked, untouched;

            for (int block = 0; block < 40; ++block)
            {
                std::array<std::vector<float>, 2> samples;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < (int) Lv2Session::blockSize; ++i)
                        samples[(size_t) ch].push_back (
                            0.3f * std::sin (0.01f * (float) ((ch + 1) * (block * (int) Lv2Session::blockSize + i))));

                // The bad value at the first block, a good one halfway.
                const auto pokedOut = block == 0    ? poked.run (samples, id, bad)
                                      : block == 20 ? poked.run (samples, id, 0.3f)
                                                    : poked.run (samples);
                const auto reference = block == 20 ? untouched.run (samples, id, 0.3f) : untouched.run (samples);

                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < Lv2Session::blockSize; ++i)
                        ASSERT_EQ (pokedOut[ch][i], reference[ch][i])
                            << "block " << block << ", channel " << ch << ", frame " << i;

                ASSERT_TRUE (std::isfinite (pokedOut[0][Lv2Session::blockSize - 1])) << "block " << block;

                if (block == 19)
                {
                    EXPECT_EQ (poked.plugin.save(), untouched.plugin.save());
                }

                // The good value did arrive: the state now differs from a new instance's.
                if (block == 21)
                {
                    EXPECT_NE (poked.plugin.save(), Lv2Session().plugin.save());
                }
            }
        }
}
