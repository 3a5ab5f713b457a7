/*
 * Paints the reset button from a two-frame image stacked vertically: the top half when up, the
 * bottom half while pressed. It is drawn at the frame's own size at the top-left, and colour and
 * hover are ignored.
 */
#include "CustomLookAndFeel_ResetBtn.h"

#include "KorvaneImages.h"

void CustomLookAndFeel_ResetBtn::drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour&, bool,
                                                       bool shouldDrawButtonAsDown)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto image = juce::ImageCache::getFromMemory (KorvaneImages::resetImage, KorvaneImages::resetImageSize);
    const auto frameWidth = image.getWidth();
    const auto frameHeight = image.getHeight() / 2;

    g.drawImage (image, 0, 0, frameWidth, frameHeight, 0, shouldDrawButtonAsDown ? frameHeight : 0, frameWidth,
                 frameHeight);
}
