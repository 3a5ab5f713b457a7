#include "KorvaneAudioProcessor.h"
#include "KorvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct OpenEditor
{
    OpenEditor()
        : editor (dynamic_cast<KorvaneAudioProcessorEditor*> (processor.createEditorIfNeeded()))
    {
        editor->timerCallback();
    }

    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    KorvaneAudioProcessor processor;
    std::unique_ptr<KorvaneAudioProcessorEditor> editor;
};

// The whole window into an image of its size: background, readouts and every control, as one repaint of the
// refresh draws it.
void BM_EditorPaint (benchmark::State& state)
{
    OpenEditor open;
    juce::Image canvas (juce::Image::ARGB, 512, 640, true);

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        open.editor->paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }

    state.SetLabel ("one full paint");
}
BENCHMARK (BM_EditorPaint)->Unit (benchmark::kMicrosecond);

// One refresh tick, with the values moving so that every control really changes.
void BM_EditorTick (benchmark::State& state)
{
    OpenEditor open;
    auto& processor = open.processor;
    int i = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto value = (float) (++i % 1000) / 1000.0f;
        for (auto* parameter : processor.getFloatParameters())
            parameter->setValueNotifyingHost (value);
        state.ResumeTiming();

        open.editor->timerCallback();
    }

    state.SetLabel ("one timer tick");
}
BENCHMARK (BM_EditorTick)->Unit (benchmark::kMicrosecond);
} // namespace
