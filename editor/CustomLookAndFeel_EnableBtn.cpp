#include "CustomLookAndFeel_EnableBtn.h"

#include "KorvaneImages.h"

void CustomLookAndFeel_EnableBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                                               bool ticked, bool, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // The image fills the whole switch; the small box the framework proposes is ignored.
    const auto image = juce::ImageCache::getFromMemory (KorvaneImages::enableImage, KorvaneImages::enableImageSize);
    const auto frameWidth = image.getWidth();
    const auto frameHeight = image.getHeight() / 2;

    g.drawImage (image, 0, 0, frameWidth, frameHeight, 0, ticked ? frameHeight : 0, frameWidth, frameHeight);
}
