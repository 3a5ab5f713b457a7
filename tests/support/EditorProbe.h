/*
 * Opens the processor's editor through createEditorIfNeeded and tears it down through
 * editorBeingDeleted, the calls a plug-in client makes. Controls are found either by name among
 * the editor's direct children or by their fixed child index. The static helpers build mouse
 * events by hand and call a component's mouseDown, mouseDrag, mouseUp and mouseDoubleClick
 * directly, so no window or real pointer is needed. tick runs the editor's timer work
 * synchronously.
 */
#pragma once

#include "KorvaneAudioProcessor.h"
#include "KorvaneAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <memory>

/** An editor made for a real processor the way a host makes it, with ways to reach its controls through the
    component tree and to drive them with mouse events delivered to the controls' own mouse code. */
struct EditorProbe
{
    // The editor pointer is null if the processor returns an editor of another type.
    explicit EditorProbe (KorvaneAudioProcessor& processorToUse)
        : processor (processorToUse)
        , editor (dynamic_cast<KorvaneAudioProcessorEditor*> (processor.createEditorIfNeeded()))
    {
    }

    // The processor is told before the editor is destroyed, so it does not keep a pointer to a
    // deleted editor.
    ~EditorProbe()
    {
        // As the plug-in clients close the window.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::Component& child (int index) const { return *editor->getChildComponent (index); }

    // Searches only direct children and returns the first match. On a miss it records a non-fatal
    // test failure and returns the editor itself, so the typed accessors below then throw
    // std::bad_cast from their reference dynamic_cast.
    juce::Component& named (const juce::String& name) const
    {
        for (auto* component : editor->getChildren())
            if (component->getName() == name)
                return *component;

        ADD_FAILURE() << "no control named " << name;
        return *editor;
    }

    juce::Slider& slider (const juce::String& name) const { return dynamic_cast<juce::Slider&> (named (name)); }
    juce::ToggleButton& enable() const { return dynamic_cast<juce::ToggleButton&> (named ("Enable")); }
    // Indexes 16, 17 and 18 depend on the order in which the editor adds its children.
    juce::ImageButton& logo() const { return dynamic_cast<juce::ImageButton&> (child (16)); }
    juce::ImageButton& badge() const { return dynamic_cast<juce::ImageButton&> (child (17)); }
    juce::TextButton& reset() const { return dynamic_cast<juce::TextButton&> (child (18)); }

    // Calls the timer callback directly, so a test does not wait for the editor's timer to fire.
    void tick() { editor->timerCallback(); }

    /** Presses at `from`, drags through `steps` evenly spaced points to `to` and releases there. */
    static void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, int steps,
                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Every event in the gesture shares this press time and the press point from, as one real
        // press would.
        const auto downTime = juce::Time::getCurrentTime();
        target.mouseDown (event (target, from, from, downTime, mods, 1, false));

        // Points are evenly spaced and end exactly at to: from (0, 0) to (10, 0) with 2 steps
        // drags through (5, 0) and (10, 0).
        for (int step = 1; step <= steps; ++step)
            target.mouseDrag (
                event (target, from + (to - from) * ((float) step / (float) steps), from, downTime, mods, 1, true));

        // The release counts as dragged only when at least one drag event was sent.
        target.mouseUp (event (target, to, from, downTime, mods, 1, steps > 0));
    }

    static void click (juce::Component& target, juce::Point<float> at,
                       juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // A zero-step drag sends just a press and a release at the same point, with dragged false.
        drag (target, at, at, 0, mods);
    }

    static void doubleClick (juce::Component& target, juce::Point<float> at)
    {
        click (target, at);
        // A full click comes first, then the double-click event with a click count of 2.
        target.mouseDoubleClick (
            event (target, at, at, juce::Time::getCurrentTime(), juce::ModifierKeys::leftButtonModifier, 2, false));
    }

    // target is both the event and originating component, so position and downAt are in the
    // target's own coordinates.
    static juce::MouseEvent event (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                                   juce::Time downTime, juce::ModifierKeys mods, int clicks, bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time::getCurrentTime(),
                                 downAt, downTime, clicks, dragged);
    }

    KorvaneAudioProcessor& processor;
    std::unique_ptr<KorvaneAudioProcessorEditor> editor;
};
