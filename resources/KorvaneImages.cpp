#include "KorvaneImages.h"

#include "KorvaneArtData.h"

// References rather than copies of the generated pointers: binding a reference is constant initialisation,
// so the names are valid before any other static initialiser runs.
namespace KorvaneImages
{
const char* const& backgroundImage = KorvaneArtData::background_png;
const int backgroundImageSize = KorvaneArtData::background_pngSize;
const char* const& knobImage = KorvaneArtData::knob_png;
const int knobImageSize = KorvaneArtData::knob_pngSize;
const char* const& pinThumbImage = KorvaneArtData::pinthumb_png;
const int pinThumbImageSize = KorvaneArtData::pinthumb_pngSize;
const char* const& enableImage = KorvaneArtData::enable_png;
const int enableImageSize = KorvaneArtData::enable_pngSize;
const char* const& resetImage = KorvaneArtData::reset_png;
const int resetImageSize = KorvaneArtData::reset_pngSize;
const char* const& logoImage = KorvaneArtData::logo_png;
const int logoImageSize = KorvaneArtData::logo_pngSize;
const char* const& digitStripImage = KorvaneArtData::digitstrip_png;
const int digitStripImageSize = KorvaneArtData::digitstrip_pngSize;
const char* const& decimalPointImage = KorvaneArtData::decimalpoint_png;
const int decimalPointImageSize = KorvaneArtData::decimalpoint_pngSize;
} // namespace KorvaneImages
