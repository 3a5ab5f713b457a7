// The built LV2 in a small host of its own: parameter values that are not finite, sent as patch:Set messages
// the way LV2 hosts automate JUCE plug-ins, and what the plug-in tells the host when the host changes its values.

#include "Lv2Plugin.h"

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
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
        readOutputSequence();
        return outputs;
    }

    LV2_URID urid (const std::string& uri) { return plugin.getUridMap().map (plugin.getUridMap().handle, uri.c_str()); }

    Lv2Plugin plugin { KORVANE_LV2_MODULE, KORVANE_LV2_BUNDLE };

    /** What the plug-in has written to its output sequence over all runs so far. */
    int stateChangedCount = 0, runsWithoutSequence = 0;
    std::set<LV2_URID> propertiesSet;

private:
    void readOutputSequence()
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());

        if (sequence->atom.type != urid (LV2_ATOM__Sequence))
        {
            ++runsWithoutSequence;
            return;
        }

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != urid (LV2_ATOM__Object))
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype == urid (LV2_STATE__StateChanged))
                ++stateChangedCount;

            const LV2_Atom* property = nullptr;

            if (object->body.otype == urid (LV2_PATCH__Set)
                && lv2_atom_object_get (object, urid (LV2_PATCH__property), &property, 0) > 0
                && property->type == urid (LV2_ATOM__URID))
                propertiesSet.insert (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        }
    }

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

// Values that the host changes are its own news: they go back to it as patch:Set where the plug-in set them,
// but never as state:StateChanged, which hosts take for an edit in the plug-in that makes the session modified.
TEST (Lv2Automation, ChangesByTheHostAreNoEditOfThePlugin)
{
    const std::vector<float> silence (Lv2Session::blockSize);
    const std::array<std::vector<float>, 2> samples { silence, silence };

    const auto edited = [&samples]
    {
        Lv2Session other;

        for (const auto* id : { "dbInput", "dbShape", "dbPin_04" })
            other.run (samples, id, 0.3f);

        return other.plugin.save();
    }();

    std::set<std::string> floatParameters { "dbInput", "dbShape", "dbAttack", "dbRelease", "dbOutput" };

    for (int pin = 1; pin <= 10; ++pin)
        floatParameters.insert ((pin < 10 ? "dbPin_0" : "dbPin_") + std::to_string (pin));

    struct HostAction
    {
        std::string name;
        std::function<void (Lv2Session&)> act;
        std::set<std::string> expectedSets;
        bool changesValues;
    };

    std::vector<HostAction> actions {
        { "idle runs", [] (Lv2Session&) {}, {}, false },
        // The host knows the value it sent: it is not echoed.
        { "patch:Set of dbShape", [&] (Lv2Session& s) { s.run (samples, "dbShape", 0.3f); }, {}, true },
        { "restored state", [&] (Lv2Session& s) { EXPECT_EQ (s.plugin.restore (edited), LV2_STATE_SUCCESS); },
          floatParameters, true },
    };

    // Program 0 holds the values a new instance has: all fifteen go out all the same.
    for (int32_t program = 0; program < 5; ++program)
        actions.push_back ({ "program " + std::to_string (program),
                             [program] (Lv2Session& s)
                             { EXPECT_EQ (s.plugin.restoreProgram (program), LV2_STATE_SUCCESS); },
                             floatParameters, program != 0 });

    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.name);
        Lv2Session session;
        action.act (session);

        for (int block = 0; block < 4; ++block)
            session.run (samples);

        EXPECT_EQ (session.runsWithoutSequence, 0);
        EXPECT_EQ (session.stateChangedCount, 0);

        std::set<LV2_URID> expected;

        for (const auto& id : action.expectedSets)
            expected.insert (session.urid ("urn:mirelta:korvane:" + id));

        EXPECT_EQ (session.propertiesSet, expected);
        EXPECT_EQ (session.plugin.save() != Lv2Session().plugin.save(), action.changesValues);
    }
}
