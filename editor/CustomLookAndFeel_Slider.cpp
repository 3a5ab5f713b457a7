#include "CustomLookAndFeel_Slider.h"

#include "KorvaneAudioProcessor.h"
#include "KorvaneImages.h"

CustomLookAndFeel_Slider::CustomLookAndFeel_Slider (KorvaneAudioProcessor& processor, int pinIndexToShow)
    : audioProcessor (&processor)
    , pinIndex (pinIndexToShow)
{
    jassert (juce::isPositiveAndBelow (pinIndex, KorvaneAudioProcessor::numPins));
}

void CustomLookAndFeel_Slider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float minSliderPos, float maxSliderPos,
                                                 const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void CustomLookAndFeel_Slider::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                      float sliderPos, float minSliderPos, float maxSliderPos,
                                                      const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    if (style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V3::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                               slider);
        return;
    }

    const auto thumb = juce::ImageCache::getFromMemory (KorvaneImages::pinThumbImage, KorvaneImages::pinThumbImageSize);
    const auto frameWidth = thumb.getWidth();
    const auto frameHeight = thumb.getHeight() / 2;

    // The maximum-value position is where value 0 lies (the bottom of the track), so the thumb's top runs from
    // near 0 at the top value to height - frameHeight at value 0 and the thumb never leaves the control. A
    // slider too small to have a track gives no position to scale by; its thumb stays at the top.
    const auto top = maxSliderPos > 0.0f ? (int) ((float) (height - frameHeight) / maxSliderPos * sliderPos) : 0;

    const auto light = audioProcessor->pinLeds[(size_t) pinIndex].load (std::memory_order_relaxed);
    const auto sourceY = light == 1 ? frameHeight : 0;

    g.drawImage (thumb, 0, top, frameWidth, frameHeight, 0, sourceY, frameWidth, frameHeight);
}
