// A small in-memory LV2 host that times only the run() calls of Korvane's LV2 and two free compressors
// over the same stereo programme, one core, 256-frame blocks, and prints ns per stereo frame.
//
//   korvane_lv2_race --bundle <Korvane.lv2 directory> [--seconds 20] [--repetitions 15] [--cpu N]

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Passed to lilv_plugin_instantiate, advertised through the sample-rate option, and used to build
// the programme.
constexpr double sampleRate = 48000.0;
// Every run() call gets exactly this many frames. It is advertised as the minimum, maximum and
// nominal block length, and trailing frames that do not fill a whole block are never run.
constexpr int blockSize = 256;
// Size in bytes of each atom port buffer. It is stored as atomCapacity / 8 64-bit words, and
// output sequences are offered this size less the atom header.
constexpr std::uint32_t atomCapacity = 65536;

// One plug-in to time: a label for messages, the URI looked up in the lilv world, and control
// overrides.
struct Contestant
{
    const char* name;
    const char* uri;
    std::vector<std::pair<const char*, float>> settings; // control port symbol and value; the rest keep defaults
};

// Hands out URIDs from 1 upward, in the order URIs are first asked for. Asking twice for the same
// URI returns the same id, and id n maps back to uris[n - 1].
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);

        if (found != ids.end())
            return found->second;

        uris.emplace_back (uri);
        // The id is the new vector size, so the first URI gets 1 and 0 is never handed out.
        return ids[uri] = (LV2_URID) uris.size();
    }

    // Returns null for 0 or any id not handed out yet.
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    // The handle must be the UridMap itself; Host sets it to the address of its own member.
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    }

    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        return static_cast<UridMap*> (handle)->unmap (id);
    }

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// Two sines under a slow swell plus noise, different on each channel: the level walks through most of the
// pins' segments and every compressor keeps working.
std::vector<std::vector<float>> makeProgramme (int frames)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) frames));
    std::mt19937 random (1234u);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const auto pi = 3.14159265358979323846;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / sampleRate;
            const auto swellDb = -36.0 + 33.0 * (0.5 + 0.5 * std::sin (2.0 * pi * 0.7 * t));
            channels[(size_t) ch][(size_t) i] =
                (float) (std::pow (10.0, swellDb / 20.0)
                         * (0.6 * std::sin (2.0 * pi * (220.0 + 3.0 * ch) * t) + 0.3 * std::sin (2.0 * pi * 1375.0 * t)
                            + 0.1 * noise (random)));
        }

    return channels;
}

// Builds the feature list given to every instance: URID map and unmap, block-length and
// sample-rate options, and bounded block length. One Host serves all contestants and rounds, so a
// URI keeps the same id throughout.
class Host
{
public:
    Host()
    {
        // Features and options point at this object's members, so a Host must stay where it was
        // constructed and outlive every instance made with its features.
        mapFeature = { &urids, UridMap::mapCallback };
        unmapFeature = { &urids, UridMap::unmapCallback };
        // All three lengths are equal, so the plug-in is told every block has exactly blockSize
        // frames.
        maxBlock = minBlock = nominalBlock = blockSize;
        rate = (float) sampleRate;
        const auto intType = urids.map (LV2_ATOM__Int);
        // Each option points at a member for its value, and the list ends with an all-zero entry
        // that marks its end.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType,
              &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType,
              &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t), intType,
              &nominalBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float),
              urids.map (LV2_ATOM__Float), &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        // The bounded-block-length feature carries no data, only its URI.
        features = { { LV2_URID__map, &mapFeature },
                     { LV2_URID__unmap, &unmapFeature },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr } };

        // The pointers are taken only after features is complete, so it never reallocates under
        // them. The list ends with a null entry, as LV2 requires.
        for (auto& f : features)
            featureList.push_back (&f);

        featureList.push_back (nullptr);
    }

    const LV2_Feature* const* getFeatures() const { return featureList.data(); }
    UridMap& getUrids() { return urids; }

private:
    UridMap urids;
    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};
    std::int32_t maxBlock = 0, minBlock = 0, nominalBlock = 0;
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
};

/** One plug-in instance with every port connected; returns the seconds spent in run(), or a negative value. */
double timeRuns (LilvWorld* world, const LilvPlugin* plugin, Host& host, const Contestant& contestant,
                 const std::vector<std::vector<float>>& programme)
{
    // A null instance means the plug-in could not be created with these features at this rate.
    auto* instance = lilv_plugin_instantiate (plugin, sampleRate, host.getFeatures());

    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s: cannot instantiate\n", contestant.name);
        return -1.0;
    }

    // These class nodes are needed only while the ports are sorted below, and are freed right
    // after.
    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // One float per port index, sized once and never resized, so the addresses given to
    // connect_port stay valid for the instance's lifetime.
    std::vector<float> controls (numPorts, 0.0f);
    std::vector<std::vector<float>> outputs;
    // Storing the buffers as 64-bit words gives them the 8-byte alignment that atom sequences
    // need.
    std::vector<std::unique_ptr<std::uint64_t[]>> atomBuffers; // 64-bit aligned
    std::vector<std::pair<LV2_Atom_Sequence*, bool>> sequences;
    std::vector<std::pair<std::uint32_t, int>> audioInputs; // port, channel
    std::vector<std::uint32_t> audioOutputs;
    const auto sequenceType = host.getUrids().map (LV2_ATOM__Sequence);
    const auto chunkType = host.getUrids().map (LV2_ATOM__Chunk);

    for (std::uint32_t p = 0; p < numPorts; ++p)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, p);
        // Only input is tested here, so any port that is not an input is treated as an output.
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            // Audio inputs get channels in port order: the first input reads channel 0 of the
            // programme, the second channel 1.
            if (isInput)
                audioInputs.emplace_back (p, (int) audioInputs.size());
            else
                audioOutputs.push_back (p);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* defaultValue = nullptr;
            // Only the default is requested. A port without one starts at 0, and the node is freed
            // whether or not it exists.
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            controls[p] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            const auto* symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

            // An override whose symbol matches replaces the default; if a symbol appears twice in
            // settings, the later value wins.
            for (const auto& [name, value] : contestant.settings)
                if (std::strcmp (name, symbol) == 0)
                    controls[p] = value;

            lilv_instance_connect_port (instance, p, &controls[p]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            // The buffer is zero-filled; its header is rewritten before every run.
            atomBuffers.emplace_back (new std::uint64_t[atomCapacity / 8] {});
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers.back().get());
            sequences.emplace_back (sequence, isInput);
            lilv_instance_connect_port (instance, p, sequence);
        }
        else
        {
            // Ports of any other class get no buffer.
            lilv_instance_connect_port (instance, p, nullptr);
        }
    }

    lilv_node_free (audioClass);
    lilv_node_free (controlClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);

    // Exactly two audio inputs and two outputs are required. Otherwise the instance is freed and
    // the contestant counts as failed.
    if (audioInputs.size() != 2 || audioOutputs.size() != 2)
    {
        std::fprintf (stderr, "%s: not a stereo plug-in\n", contestant.name);
        lilv_instance_free (instance);
        return -1.0;
    }

    for (size_t ch = 0; ch < 2; ++ch)
        outputs.emplace_back ((size_t) blockSize);

    lilv_instance_activate (instance);
    // Programme length in frames; both channels have the same length.
    const auto frames = (int) programme[0].size();
    std::chrono::steady_clock::duration spent {};
    double checksum = 0.0;

    // Only whole blocks run. 20 s gives 960000 frames, exactly 3750 blocks; any remainder is
    // dropped.
    for (int start = 0; start + blockSize <= frames; start += blockSize)
    {
        // Inputs are pointed straight into the programme at this block's start, so no copy is
        // made. connect_port takes a non-const pointer, hence the cast.
        for (const auto& [port, channel] : audioInputs)
            lilv_instance_connect_port (instance, port,
                                        const_cast<float*> (programme[(size_t) channel].data() + start));

        for (size_t ch = 0; ch < 2; ++ch)
            lilv_instance_connect_port (instance, audioOutputs[ch], outputs[ch].data());

        // Empty input sequences; output sequences offer their whole capacity.
        for (auto& [sequence, isInput] : sequences)
        {
            sequence->atom.type = isInput ? sequenceType : chunkType;
            sequence->atom.size = isInput ? (std::uint32_t) sizeof (LV2_Atom_Sequence_Body)
                                          : atomCapacity - (std::uint32_t) sizeof (LV2_Atom);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        }

        // Only the run() call lies between the two clock reads. Reconnecting ports and resetting
        // sequences are not timed.
        const auto before = std::chrono::steady_clock::now();
        lilv_instance_run (instance, blockSize);
        spent += std::chrono::steady_clock::now() - before;
        // One sample per channel per block, at frames 128 and 85, is summed to check that output
        // is finite and not all zero.
        checksum += std::fabs (outputs[0][blockSize / 2]) + std::fabs (outputs[1][blockSize / 3]);
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    // Silent or non-finite output counts as a failure. The instance is already freed by now.
    if (! std::isfinite (checksum) || checksum == 0.0)
    {
        std::fprintf (stderr, "%s: no sound came out\n", contestant.name);
        return -1.0;
    }

    return std::chrono::duration<double> (spent).count();
}
} // namespace

int main (int argc, char** argv)
{
    std::string bundle;
    double seconds = 20.0;
    int repetitions = 15;
    int cpu = -1;

    // Options are read in pairs; a last option with no value after it is ignored.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];

        if (option == "--bundle")
            bundle = argv[i + 1];
        else if (option == "--seconds")
            seconds = std::atof (argv[i + 1]);
        else if (option == "--repetitions")
            repetitions = std::max (1, std::atoi (argv[i + 1]));
        else if (option == "--cpu")
            cpu = std::atoi (argv[i + 1]);
        else
        {
            std::fprintf (stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }

    if (bundle.empty() || seconds <= 0.0)
    {
        std::fprintf (stderr, "usage: korvane_lv2_race --bundle <Korvane.lv2> [--seconds S] [--repetitions N] "
                              "[--cpu C]\n");
        return 2;
    }

    // One core, so that every contestant meets the same caches and clock.
    if (cpu < 0)
    {
        // Without --cpu, picks the highest-numbered CPU in the process's current affinity mask.
        cpu_set_t allowed;
        CPU_ZERO (&allowed);
        sched_getaffinity (0, sizeof allowed, &allowed);

        for (int c = CPU_SETSIZE - 1; c >= 0 && cpu < 0; --c)
            if (CPU_ISSET (c, &allowed))
                cpu = c;
    }

    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (cpu, &one);

    // A failed pin is reported but not fatal; the race runs on whatever CPUs the scheduler
    // chooses.
    if (sched_setaffinity (0, sizeof one, &one) != 0)
        std::fprintf (stderr, "could not pin to cpu %d; running unpinned\n", cpu);

    // The first entry is the plug-in under test, and its times are the numerator of every ratio.
    // The other two get their overrides applied to their control ports.
    const std::vector<Contestant> contestants = {
        { "Korvane", "urn:mirelta:korvane", {} },
        { "SWH sc4", "http://plugin.org.uk/swh-plugins/sc4", { { "threshold", -20.0f }, { "ratio", 4.0f } } },
        { "x42 darc", "http://gareus.org/oss/lv2/darc#stereo", { { "Ratio", 0.5f } } },
    };

    // The peers from the system's folders only, so that an installed copy of Korvane cannot stand in for
    // the bundle under test.
    auto* world = lilv_world_new();
    auto* systemFolders = lilv_new_string (world, "/usr/lib/lv2:/usr/local/lib/lv2");
    // load_all scans only this path; the bundle under test is then loaded on its own.
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, systemFolders);
    lilv_node_free (systemFolders);
    lilv_world_load_all (world);
    // A trailing slash is added so that the file URI names the bundle directory.
    auto bundlePath = bundle.back() == '/' ? bundle : bundle + "/";
    auto* bundleUri = lilv_new_file_uri (world, nullptr, bundlePath.c_str());
    lilv_world_load_bundle (world, bundleUri);
    lilv_node_free (bundleUri);
    const auto* plugins = lilv_world_get_all_plugins (world);

    Host host;
    // Built once and shared, so every contestant in every round processes identical samples.
    const auto programme = makeProgramme ((int) (seconds * sampleRate));
    // Counts whole blocks only, matching what timeRuns runs. For example, 1.001 s gives 48048
    // frames, 187 blocks, and so 47872 frames.
    const auto frames = (double) ((programme[0].size() / blockSize) * blockSize);
    // One list of per-round results per contestant, in round order, holding only the rounds that
    // succeeded.
    std::vector<std::vector<double>> times (contestants.size());
    int failures = 0;

    std::printf ("%g s of stereo at %g Hz in %d-frame blocks, cpu %d, median of %d runs\n", seconds, sampleRate,
                 blockSize, cpu, repetitions);

    // Round after round, so that every contestant meets the same disturbances.
    for (int r = 0; r < repetitions; ++r)
        for (size_t c = 0; c < contestants.size(); ++c)
        {
            auto* uri = lilv_new_uri (world, contestants[c].uri);
            const auto* plugin = lilv_plugins_get_by_uri (plugins, uri);
            lilv_node_free (uri);

            if (plugin == nullptr)
            {
                if (r == 0)
                    std::fprintf (stderr, "%s: not found (%s)\n", contestants[c].name, contestants[c].uri);

                // Failures are counted in the first round only, so each failing contestant counts
                // once.
                failures += r == 0 ? 1 : 0;
                continue;
            }

            const auto spent = timeRuns (world, plugin, host, contestants[c], programme);

            if (spent < 0.0)
            {
                failures += r == 0 ? 1 : 0;
                continue;
            }

            // Seconds per run divided by frames, in nanoseconds. For example, 0.2 s over 960000
            // frames gives about 208 ns per stereo frame.
            times[c].push_back (spent / frames * 1.0e9);
        }

    // Sorts its own copy. With an even count it takes the upper of the two middle values, and an
    // empty list gives 0.
    const auto median = [] (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };

    for (size_t c = 0; c < contestants.size(); ++c)
        if (! times[c].empty())
            std::printf ("%-10s %7.2f ns per stereo frame\n", contestants[c].name, median (times[c]));

    // Each ratio is taken within a round, so that a slow moment weighs on both sides of it.
    for (size_t c = 1; c < contestants.size(); ++c)
    {
        std::vector<double> ratios;

        // Pairs the r-th recorded time of each list, stopping at the shorter one. A ratio above 1
        // means the plug-in under test took longer.
        for (size_t r = 0; r < times[0].size() && r < times[c].size(); ++r)
            ratios.push_back (times[0][r] / times[c][r]);

        if (! ratios.empty())
            std::printf ("Korvane / %-9s %5.2f\n", contestants[c].name, median (ratios));
    }

    lilv_world_free (world);
    // Exit status 1 if any contestant was missing or failed in the first round.
    return failures == 0 ? 0 : 1;
}
