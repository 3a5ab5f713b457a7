#pragma once

#include "CustomLookAndFeel.h"

/** Draws a knob as one of the four turning frames of the knob image. The frame steps on with the value, not
    the angle, so that the teeth seem to turn whichever way the knob moves. */
class CustomLookAndFeel_RotarySlider : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_RotarySlider() = default;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_RotarySlider)
};
