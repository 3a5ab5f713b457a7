#pragma once

#include "CustomLookAndFeel.h"

class KorvaneAudioProcessor;

/** Draws a pin slider as its thumb alone, lit while the pin's meter light is on. No track is drawn: the slot
    in the face's background is the track. */
class CustomLookAndFeel_Slider : public CustomLookAndFeel
{
public:
    /** Shows the light pinLeds[pinIndex] of the processor, which must outlive this object. */
    CustomLookAndFeel_Slider (KorvaneAudioProcessor& processor, int pinIndex);

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                                juce::Slider& slider) override;

private:
    KorvaneAudioProcessor* audioProcessor;
    int pinIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_Slider)
};
