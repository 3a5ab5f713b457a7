#include "CustomLookAndFeel_RotarySlider.h"

#include "KorvaneImages.h"

void CustomLookAndFeel_RotarySlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height,
                                                       float sliderPosProportional, float, float, juce::Slider&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto knob = juce::ImageCache::getFromMemory (KorvaneImages::knobImage, KorvaneImages::knobImageSize);

    // One frame on per 1/1080 of the range: with the knobs' 0.001 step the teeth move at every step.
    const auto turn = (int) ((double) sliderPosProportional * 1080.0);
    const auto frame = turn % 4;

    g.drawImage (knob, 0, 0, width, height, 0, frame * height, width, height);
}
