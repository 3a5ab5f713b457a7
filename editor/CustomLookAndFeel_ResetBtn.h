#pragma once

#include "CustomLookAndFeel.h"

/** Draws the reset button as the up or pressed frame of the reset image; hovering changes nothing. */
class CustomLookAndFeel_ResetBtn : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_ResetBtn() = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_ResetBtn)
};
