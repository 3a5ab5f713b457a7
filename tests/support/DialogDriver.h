#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Plays the user of modal alert windows: from a timer on the message thread it finds each new modal
    AlertWindow, records what it shows, lets the test look at it, then presses a button or closes it. */
class DialogDriver : private juce::Timer
{
public:
    struct Seen
    {
        juce::String title, message;
        juce::MessageBoxIconType icon;
        juce::StringArray buttons;
        juce::Array<int> results;
    };

    /** The action for each dialog in turn: the index of the button to press, or closeWindow. */
    static constexpr int closeWindow = -1;

    explicit DialogDriver (std::vector<int> actionsToTake,
                           std::function<void (juce::AlertWindow&, const Seen&)> inspectToUse = {})
        : actions (std::move (actionsToTake))
        , inspect (std::move (inspectToUse))
    {
        startTimer (20);
    }

    ~DialogDriver() override { stopTimer(); }

    std::vector<Seen> seen;
    bool timedOut = false;

private:
    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        if (alert == nullptr || alert->getProperties().contains ("driven"))
        {
            // A dialog that nobody expected, or a press that never landed, must not hang the test.
            if (alert != nullptr && ++ticksOnSameDialog > 250)
            {
                timedOut = true;
                alert->exitModalState (0);
            }

            return;
        }

        ticksOnSameDialog = 0;
        alert->getProperties().set ("driven", true);

        Seen dialog { alert->getName(), {}, alert->getAlertType(), {}, {} };
        // The window describes itself as "<title>. <message>".
        dialog.message = alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false);
        juce::Array<juce::TextButton*> buttons;

        for (auto* child : alert->getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                buttons.add (button);
                dialog.buttons.add (button->getButtonText());
                dialog.results.add (button->getCommandID());
            }
        }

        seen.push_back (dialog);

        if (inspect)
            inspect (*alert, dialog);

        const auto action = seen.size() <= actions.size() ? actions[seen.size() - 1] : 0;

        if (action == closeWindow)
            static_cast<juce::Component*> (alert)->userTriedToCloseWindow();
        else if (juce::isPositiveAndBelow (action, buttons.size()))
            buttons[action]->triggerClick();
        else
            alert->exitModalState (0);
    }

    std::vector<int> actions;
    std::function<void (juce::AlertWindow&, const Seen&)> inspect;
    int ticksOnSameDialog = 0;
};
