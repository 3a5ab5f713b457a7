#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ImageTestHelpers
{
/** Frame k of an image whose frames are stacked vertically, frame 0 at the top. */
inline juce::Image frameOf (const juce::Image& strip, int frame, int frameHeight)
{
    return strip.getClippedImage ({ 0, frame * frameHeight, strip.getWidth(), frameHeight });
}

/** True when `canvas` holds exactly the pixels of `expected` with its top-left corner at (x, y). */
inline bool showsAt (const juce::Image& canvas, const juce::Image& expected, int x, int y)
{
    if (! expected.isValid() || x < 0 || y < 0 || x + expected.getWidth() > canvas.getWidth()
        || y + expected.getHeight() > canvas.getHeight())
        return false;

    for (int row = 0; row < expected.getHeight(); ++row)
        for (int column = 0; column < expected.getWidth(); ++column)
            if (canvas.getPixelAt (x + column, y + row).getARGB() != expected.getPixelAt (column, row).getARGB())
                return false;

    return true;
}

/** True when every pixel of `canvas` outside `area` is fully transparent. */
inline bool isClearOutside (const juce::Image& canvas, juce::Rectangle<int> area)
{
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            if (! area.contains (x, y) && canvas.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

inline juce::Image clearCanvas (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}
} // namespace ImageTestHelpers
