#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Unwraps a saved-state block that a host hands back.

    The block is the framework's binary wrapper for XML ("VC2!", a length field, the text and a zero byte),
    read exactly as AudioProcessor::getXmlFromBinary reads it. The framework's XML reader trusts its input,
    so the text must first pass a check that admits only plain XML: an optional header, elements nested at
    most maxDepth deep, attributes with quoted values, and text. Anything else yields no element.
*/
namespace StateBlock
{
/** Longest XML text accepted, in bytes; a block of ours holds well under a kilobyte. */
constexpr int maxTextBytes = 1 << 16;

/** Deepest element nesting accepted; a block of ours holds a single element. */
constexpr int maxDepth = 16;

/** The element in the block, or nullptr for anything that is not a plain XML block. */
std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);
} // namespace StateBlock
