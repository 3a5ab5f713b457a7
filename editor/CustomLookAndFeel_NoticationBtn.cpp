/*
 * Paints the same fixed 24-pixel red disc with a white bar and dot at the button's top-left,
 * whatever image, position, colour or state the framework passes.
 */
#include "CustomLookAndFeel_NoticationBtn.h"

void CustomLookAndFeel_NoticationBtn::drawImageButton (juce::Graphics& g, juce::Image*, int, int, int, int,
                                                       const juce::Colour&, float, juce::ImageButton&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    juce::Path badge;
    badge.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
    g.setColour (juce::Colour (0xffff0000));
    g.fillPath (badge);

    badge.clear();
    g.setColour (juce::Colour (0xffffffff));
    badge.addRectangle (10.0f, 4.0f, 4.0f, 10.0f);
    badge.addRectangle (10.0f, 17.0f, 4.0f, 4.0f);
    g.fillPath (badge);
}
