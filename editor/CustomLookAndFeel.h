#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Common base of the face's look-and-feel classes. It changes nothing of LookAndFeel_V3: each derived class
    replaces only the drawing its control needs, and text boxes, focus outlines and pop-ups stay as V3 draws them. */
class CustomLookAndFeel : public juce::LookAndFeel_V3
{
public:
    CustomLookAndFeel() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
