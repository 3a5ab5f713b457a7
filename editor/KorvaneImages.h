#pragma once

// The face's PNG images, embedded in the plug-in (resources/). Each is one whole PNG file; pass the data and
// its size in bytes to juce::ImageCache::getFromMemory, which keys the decoded image by the data's address.
namespace KorvaneImages
{
extern const char* const& backgroundImage;
extern const int backgroundImageSize;
extern const char* const& knobImage;
extern const int knobImageSize;
extern const char* const& pinThumbImage;
extern const int pinThumbImageSize;
extern const char* const& enableImage;
extern const int enableImageSize;
extern const char* const& resetImage;
extern const int resetImageSize;
extern const char* const& logoImage;
extern const int logoImageSize;
extern const char* const& digitStripImage;
extern const int digitStripImageSize;
extern const char* const& decimalPointImage;
extern const int decimalPointImageSize;
} // namespace KorvaneImages
