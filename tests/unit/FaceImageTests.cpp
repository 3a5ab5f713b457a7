/*
 * Checks the face images embedded in KorvaneImages at three levels. It reads the raw PNG header
 * bytes by hand, decodes the images through juce::ImageCache, and inspects single pixels at fixed
 * coordinates. embeddedImages() supplies the shared table of expected sizes and colour types.
 * load() is the only decoding path, so every test reads the same cached images. Vertical strips
 * are split into frames by dividing their height by a frame count, which assumes equal-height
 * frames stacked top to bottom.
 */
#include "ImageTestHelpers.h"
#include "KorvaneImages.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// One expected image: its bytes and length, plus the width, height and colour type its IHDR chunk
// must declare.
struct ImageRow
{
    const char* name;
    const char* data;
    int size;
    int width;
    int height;
    int pngColourType; // 2 = RGB, 6 = RGBA
};

std::vector<ImageRow> embeddedImages()
{
    using namespace KorvaneImages;
    return {
        { "background", backgroundImage, backgroundImageSize, 512, 640, 2 },
        { "knob", knobImage, knobImageSize, 74, 296, 6 },
        { "pin thumb", pinThumbImage, pinThumbImageSize, 28, 74, 6 },
        { "enable", enableImage, enableImageSize, 44, 88, 6 },
        { "reset", resetImage, resetImageSize, 86, 64, 2 },
        { "logo", logoImage, logoImageSize, 289, 50, 6 },
        { "digit strip", digitStripImage, digitStripImageSize, 16, 242, 6 },
        { "decimal point", decimalPointImage, decimalPointImageSize, 8, 22, 6 },
    };
}

// Decodes through the image cache, so repeated calls on the same bytes can hand back one shared
// image; TwoRequestsGiveTheSameCachedImage relies on this.
juce::Image load (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// Assembles a PNG-order (big-endian) 32-bit value; casting to unsigned char first stops bytes
// above 0x7f from sign-extending, e.g. 00 00 02 00 gives 512.
std::uint32_t bigEndian (const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    return (std::uint32_t (b[0]) << 24) | (std::uint32_t (b[1]) << 16) | (std::uint32_t (b[2]) << 8) | b[3];
}
} // namespace

TEST (FaceImages, AreWholePngsOfTheirSizeAndColourType)
{
    for (const auto& row : embeddedImages())
    {
        SCOPED_TRACE (row.name);
        // 33 bytes is the 8-byte signature plus a whole IHDR chunk (4 length, 4 type, 13 data, 4
        // CRC), so every fixed offset read below lies inside the array.
        ASSERT_GT (row.size, 33);
        const auto* bytes = reinterpret_cast<const unsigned char*> (row.data);
        EXPECT_EQ (std::string (row.data, 8), std::string ("\x89PNG\r\n\x1a\n", 8));
        // Bytes 8 to 11 hold the chunk length, so finding the type at 12 means IHDR is the first
        // chunk; its data then runs width 16, height 20, depth 24, colour 25, interlace 28.
        EXPECT_EQ (std::string (row.data + 12, 4), "IHDR");
        EXPECT_EQ (bigEndian (row.data + 16), (std::uint32_t) row.width);
        EXPECT_EQ (bigEndian (row.data + 20), (std::uint32_t) row.height);
        EXPECT_EQ (bytes[24], 8) << "bits per channel";
        EXPECT_EQ (bytes[25], row.pngColourType);
        EXPECT_EQ (bytes[28], 0) << "interlaced";
        // The file's last 12 bytes are IEND's length, type and CRC, so the type sits at size - 8;
        // trailing or missing bytes in the array fail here.
        EXPECT_EQ (std::string (row.data + row.size - 8, 4), "IEND") << "array ends with the file";

        const auto image = load (row.data, row.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width);
        EXPECT_EQ (image.getHeight(), row.height);
        // Colour type 6 carries alpha and must decode to ARGB; type 2 must decode to RGB.
        EXPECT_EQ (image.getFormat(), row.pngColourType == 6 ? juce::Image::ARGB : juce::Image::RGB);
    }
}

TEST (FaceImages, TwoRequestsGiveTheSameCachedImage)
{
    for (const auto& row : embeddedImages())
    {
        SCOPED_TRACE (row.name);
        const auto first = load (row.data, row.size);
        const auto second = load (row.data, row.size);
        EXPECT_TRUE (first.isValid());
        // juce::Image equality compares the shared pixel data, so this holds only if both loads
        // return the same decoded image.
        EXPECT_EQ (first, second) << "both handles share one decoded image";
    }
}

// ASSERT_EQ stops at the first pixel that is not fully opaque, so the failure message shows one
// coordinate instead of thousands.
TEST (FaceImages, EnableSwitchIsOpaque)
{
    const auto image = load (KorvaneImages::enableImage, KorvaneImages::enableImageSize);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
}

TEST (FaceImages, MultiFrameImagesHaveDistinctFrames)
{
    using ImageTestHelpers::frameOf;
    using ImageTestHelpers::showsAt;
    struct Row
    {
        const char* name;
        const char* data;
        int size;
        int frames;
    };
    const Row rows[] = {
        { "knob", KorvaneImages::knobImage, KorvaneImages::knobImageSize, 4 },
        { "pin thumb", KorvaneImages::pinThumbImage, KorvaneImages::pinThumbImageSize, 2 },
        { "enable", KorvaneImages::enableImage, KorvaneImages::enableImageSize, 2 },
        { "reset", KorvaneImages::resetImage, KorvaneImages::resetImageSize, 2 },
        { "digit strip", KorvaneImages::digitStripImage, KorvaneImages::digitStripImageSize, 11 },
    };

    // The drawing code tells states apart only by the frame it copies; identical frames would hide a state.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto image = load (row.data, row.size);
        // Integer division, e.g. knob 296 / 4 = 74 and digit strip 242 / 11 = 22; a height that is
        // not a multiple would silently drop rows.
        const auto frameHeight = image.getHeight() / row.frames;
        // Starting b at a + 1 compares each unordered pair of frames exactly once.
        for (int a = 0; a < row.frames; ++a)
            for (int b = a + 1; b < row.frames; ++b)
                EXPECT_FALSE (showsAt (frameOf (image, a, frameHeight), frameOf (image, b, frameHeight), 0, 0))
                    << "frames " << a << " and " << b;
    }
}

TEST (FaceImages, DigitGlyphsShowTheirSegmentsInsideTheirBoxes)
{
    const auto strip = load (KorvaneImages::digitStripImage, KorvaneImages::digitStripImageSize);
    const int cellHeight = strip.getHeight() / 11;
    // The probe points and glyph boxes below are written for 22-pixel cells, so a different strip
    // height stops the test here.
    ASSERT_EQ (cellHeight, 22);

    // A point in the middle of each of the seven segments a..g (top, upper right, lower right, bottom,
    // lower left, upper left, middle), and the segments each glyph lights.
    const juce::Point<int> segmentProbes[] = { { 7, 3 },  { 12, 7 }, { 12, 15 }, { 7, 19 },
                                               { 3, 15 }, { 3, 7 },  { 7, 11 } };
    // Indexed by cell: cells 0 to 9 list the segments for their digit, and cell 10 lights only the
    // middle segment g.
    const char* const lit[] = { "abcdef", "bc",  "abdeg",   "abcdg",  "bcfg", "acdfg",
                                "acdefg", "abc", "abcdefg", "abcdfg", "g" };

    for (int cell = 0; cell < 11; ++cell)
    {
        SCOPED_TRACE ("cell " + std::to_string (cell));
        // Range ends are exclusive: cell 10 may only draw rows 9 to 11 around the middle probe at
        // y 11, the others rows 2 to 19, all within columns 2 to 12.
        const auto rows = cell == 10 ? juce::Range<int> (9, 12) : juce::Range<int> (2, 20);
        const juce::Range<int> columns (2, 13);
        int opaquePixels = 0;

        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
            {
                const auto pixel = strip.getPixelAt (x, cell * cellHeight + y);
                if (! (columns.contains (x) && rows.contains (y)))
                {
                    ASSERT_EQ (pixel.getAlpha(), 0) << "outside the glyph box at " << x << ", " << y;
                }

                // Only fully opaque pixels must be the exact orange; partly transparent
                // antialiased edges may blend.
                if (pixel.getAlpha() == 255)
                {
                    ++opaquePixels;
                    EXPECT_EQ (pixel.getARGB(), 0xffff9a2du) << "not the readout orange at " << x << ", " << y;
                }
            }

        EXPECT_GT (opaquePixels, 0);

        for (int segment = 0; segment < 7; ++segment)
        {
            const auto probe = segmentProbes[segment];
            // Segment index maps to its letter, e.g. cell 1 ("bc") expects segments 1 and 2 lit
            // and the other five dark.
            const auto on = std::string (lit[cell]).find ((char) ('a' + segment)) != std::string::npos;
            const auto alpha = strip.getPixelAt (probe.x, cell * cellHeight + probe.y).getAlpha();
            // The 200 and 60 thresholds leave room for antialiasing while still separating lit
            // from dark.
            if (on)
                EXPECT_GT (alpha, 200) << "segment " << (char) ('a' + segment) << " should be lit";
            else
                EXPECT_LT (alpha, 60) << "segment " << (char) ('a' + segment) << " should be dark";
        }
    }
}

TEST (FaceImages, DecimalPointIsOneDotOnTheBaseline)
{
    const auto image = load (KorvaneImages::decimalPointImage, KorvaneImages::decimalPointImageSize);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // The dot is a 2 by 2 block at x 3 to 4, y 18 to 19 of the 8 by 22 image; every other
            // pixel must be exactly zero, fully transparent.
            const bool inDot = (x == 3 || x == 4) && (y == 18 || y == 19);
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), inDot ? 0xffff9a2du : 0u) << x << ", " << y;
        }
}

TEST (FaceImages, BackgroundHoldsTheRecessesBehindTheControls)
{
    const auto face = load (KorvaneImages::backgroundImage, KorvaneImages::backgroundImageSize);
    const auto black = juce::Colours::black;

    // Corners of the black square behind the enable switch and of the box behind the reset button.
    for (const auto p : { juce::Point<int> (12, 10), juce::Point<int> (55, 53), juce::Point<int> (212, 88),
                          juce::Point<int> (299, 121), juce::Point<int> (212, 121), juce::Point<int> (299, 88) })
        EXPECT_EQ (face.getPixelAt (p.x, p.y), black) << p.toString();

    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE ("knob " + std::to_string (k));
        // Knob holes sit at a 98-pixel pitch starting at x 23, and 37 is half the 74-pixel knob
        // width, so k = 0 gives 60 and k = 4 gives 452.
        const auto centreX = 23 + 98 * k + 37;
        // The hole is black across its whole 74-pixel width (its rim antialiased); the readout box below is dark.
        for (const auto p : { juce::Point<int> (centreX, 511), juce::Point<int> (centreX - 36, 511),
                              juce::Point<int> (centreX + 36, 511), juce::Point<int> (centreX, 475) })
            EXPECT_LT (face.getPixelAt (p.x, p.y).getBrightness(), 0.02f) << p.toString();
        // 18 + 42 puts this sample on the same column as the hole centre, 89 rows below the hole's
        // bottom sample at y 511.
        EXPECT_LT (face.getPixelAt (18 + 98 * k + 42, 600).getBrightness(), 0.1f);
    }

    // The twelve grid lines, seen between the first two slots, are darker than the panel just below them.
    for (const auto y : { 132, 161, 189, 218, 246, 275, 303, 332, 360, 389, 417, 445 })
        EXPECT_LT (face.getPixelAt (105, y).getBrightness() + 0.2f, face.getPixelAt (105, y + 4).getBrightness())
            << "line at " << y;

    // Each slot's groove is dark over its length and lies behind the middle of its pin slider.
    for (int i = 0; i < 10; ++i)
        for (const auto y : { 157, 288, 419 })
            EXPECT_LT (face.getPixelAt (86 + 38 * i, y).getBrightness(), 0.1f) << "slot " << i << " at " << y;
}
