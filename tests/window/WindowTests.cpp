#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
// Where the window's top-left corner lies on the screen; the display has no window manager to move it.
constexpr int windowLeft = 100;
constexpr int windowTop = 80;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs a command while this process goes on handling its messages: the plug-in's window lives on them. */
bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return false;

    while (process.isRunning())
        pump (10);

    const auto ok = process.getExitCode() == 0;
    if (! ok)
        ADD_FAILURE() << command.joinIntoString (" ") << ": " << process.readAllProcessOutput();
    return ok;
}

/** Real pointer input through the X server, in window coordinates. */
void xdotool (juce::StringArray arguments)
{
    arguments.insert (0, "xdotool");
    run (arguments);
    pump (150);
}

/** Moves the pointer to (x, y) in the window, then does `then` there. */
juce::StringArray at (int x, int y, const juce::StringArray& then = {})
{
    juce::StringArray arguments { "mousemove", juce::String (windowLeft + x), juce::String (windowTop + y) };
    arguments.addArray (then);
    return arguments;
}

juce::Image screenshot (const juce::File& file)
{
    file.deleteFile();
    const auto geometry = "512x640+" + juce::String (windowLeft) + "+" + juce::String (windowTop);
    run ({ "import", "-window", "root", "-crop", geometry, "+repage", file.getFullPathName() });
    return juce::ImageFileFormat::loadFrom (file);
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, KORVANE_VST3_PATH);

    if (descriptions.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*descriptions[0], 48000.0, 256, error);
}

/** A plain top-level window holding the plug-in's editor, as a host's plug-in window does. */
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editorToShow)
        : editor (editorToShow)
    {
        addAndMakeVisible (editor);
        setBounds (windowLeft, windowTop, editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    ~HostWindow() override { removeChildComponent (&editor); }

private:
    juce::AudioProcessorEditor& editor;
};

float value (juce::AudioPluginInstance& plugin, int index)
{
    return plugin.getParameters()[index]->getValue();
}

/** The share of pixels that differ by more than a few levels in any channel. */
double shareOfDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int different = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 2 || std::abs (p.getGreen() - q.getGreen()) > 2
                || std::abs (p.getBlue() - q.getBlue()) > 2)
                ++different;
        }

    return (double) different / (double) (a.getWidth() * a.getHeight());
}

/** The strip of the window that holds the five readouts. */
juce::Image readouts (const juce::Image& window)
{
    return window.getClippedImage ({ 0, 576, 512, 22 });
}

/** "-de_DE" for a run under LANG=de_DE.UTF-8, so that each run keeps its own screenshots; empty without LANG. */
juce::String languageSuffix()
{
    const auto* lang = std::getenv ("LANG");
    const auto name = juce::String (lang != nullptr ? lang : "").upToFirstOccurrenceOf (".", false, false);
    return name.isEmpty() || name == "C" ? juce::String() : "-" + name;
}

std::string processLocale()
{
    return std::setlocale (LC_ALL, nullptr);
}
} // namespace

TEST (Window, TheVst3OpensItsWindowAndAnswersRealMouseInput)
{
    // A host built on the framework leaves its process in "C"; the plug-in must leave it there, whatever the
    // user's environment says.
    const auto localeBefore = processLocale();
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 512);
    EXPECT_EQ (editor->getHeight(), 640);

    {
        HostWindow window (*editor);
        // Long enough for the window to map and for the editor's refresh to have run a few times.
        pump (1000);
        ASSERT_TRUE (window.isShowing());

        const auto outputDir = juce::File (KORVANE_WINDOW_OUTPUT_DIR);
        const auto shot = screenshot (outputDir.getChildFile ("korvane-window" + languageSuffix() + ".png"));
        ASSERT_TRUE (shot.isValid());
        EXPECT_EQ (shot.getWidth(), 512);
        EXPECT_EQ (shot.getHeight(), 640);

        const auto render = juce::ImageFileFormat::loadFrom (juce::File (KORVANE_EDITOR_RENDER));
        ASSERT_TRUE (render.isValid()) << "no in-process render at " << KORVANE_EDITOR_RENDER;
        EXPECT_LT (shareOfDifferentPixels (shot, render), 0.001) << "the window differs from the in-process render";
        // The render is made under "C": the readouts are the same to the pixel in any locale.
        EXPECT_EQ (shareOfDifferentPixels (readouts (shot), readouts (render)), 0.0) << "the readouts differ";
        EXPECT_EQ (processLocale(), localeBefore) << "opening the window changed the process locale";

        // Shape from 0.64: drag 100 px up, a fifth of the knob's 500 px.
        xdotool (at (158, 510, { "mousedown", "1" }));
        for (int step = 1; step <= 10; ++step)
            xdotool (at (158, 510 - 10 * step));
        xdotool ({ "mouseup", "1" });
        EXPECT_NEAR (value (*plugin, 2), 0.84f, 0.0025f);

        // The -18 dB pin jumps to the mouse: halfway along its track.
        xdotool (at (72 + 38 * 4 + 14, 135 + 160, { "click", "1" }));
        EXPECT_NEAR (value (*plugin, 10), 0.5f, 0.005f);

        // Reset draws the straight line.
        xdotool (at (257, 105, { "click", "1" }));
        EXPECT_NEAR (value (*plugin, 10), 0.444f, 1e-6f);
        EXPECT_NEAR (value (*plugin, 15), 0.999f, 1e-6f);

        // Enable off and on again.
        xdotool (at (35, 33, { "click", "1" }));
        EXPECT_EQ (value (*plugin, 0), 0.0f);
        xdotool (at (35, 33, { "click", "1" }));
        EXPECT_EQ (value (*plugin, 0), 1.0f);

        // The window shows what the parameters hold: the reset pins and the Shape readout.
        pump (200);
        const auto after = screenshot (outputDir.getChildFile ("korvane-window-driven" + languageSuffix() + ".png"));
        EXPECT_GT (shareOfDifferentPixels (after, shot), 0.001);
    }

    plugin->editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_EQ (processLocale(), localeBefore) << "the window's use changed the process locale";
}
