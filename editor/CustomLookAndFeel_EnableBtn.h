#pragma once

#include "CustomLookAndFeel.h"

/** Draws the enable switch as the off or on frame of the enable image, chosen by the toggle state alone. */
class CustomLookAndFeel_EnableBtn : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_EnableBtn() = default;

    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_EnableBtn)
};
