#include "StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace StateBlock
{
namespace
{
constexpr juce::uint32 xmlMagic = 0x21324356; // "VC2!" read as a little-endian integer

// Names stay within ASCII, so that no name reaches the framework that its reader and its name check
// would see differently.
bool isNameStart (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** The framework decodes UTF-8 without refusing overlong forms, so that C0 BC, for one, reads as '<'
    there while a check on the bytes sees no markup. Only the forms that can stand for ASCII matter. */
bool hasOverlongForms (const char* text, size_t numBytes) noexcept
{
    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto byte = (unsigned char) text[i];
        const auto next = i + 1 < numBytes ? (unsigned char) text[i + 1] : 0;

        if (byte == 0xc0 || byte == 0xc1 || (byte == 0xe0 && next < 0xa0) || (byte == 0xf0 && next < 0x90))
            return true;
    }

    return false;
}

/** Walks the text once, without recursion, and answers whether it is plain enough for the framework's
    reader. That reader recurses for every level of nesting, expands entity references (one defined in
    terms of itself recurses without end; a character reference cut off at the end of the text steps
    past the end of the string), asserts on names that are not legal XML names, and its number reader
    collects exponent digits into an int without a bound. */
class PlainXmlCheck
{
public:
    PlainXmlCheck (const char* text, size_t numBytes) noexcept
        : position (text)
        , end (text + numBytes)
    {
    }

    bool run() noexcept
    {
        skipSpace();

        if (startsWith ("<?xml") && ! skipPast ("?>"))
            return false;

        skipSpace();
        int depth = 0;

        do
        {
            if (! take ('<'))
                return false;

            if (take ('/'))
            {
                if (depth == 0 || ! name())
                    return false;

                skipSpace();

                if (! take ('>'))
                    return false;

                --depth;
            }
            else
            {
                bool opened = false;

                if (! name() || ! attributesThenEnd (opened))
                    return false;

                if (opened && ++depth > maxDepth)
                    return false;
            }

            if (depth > 0 && ! textUpToNextTag())
                return false;
        } while (depth > 0);

        // The framework stops reading after the outermost element: whatever follows it is never parsed.
        return true;
    }

private:
    bool atEnd() const noexcept { return position == end; }

    bool startsWith (const char* literal) const noexcept
    {
        const auto length = std::strlen (literal);
        return (size_t) (end - position) >= length && std::memcmp (position, literal, length) == 0;
    }

    bool take (char c) noexcept
    {
        if (atEnd() || *position != c)
            return false;

        ++position;
        return true;
    }

    bool skipPast (const char* literal) noexcept
    {
        for (; ! atEnd(); ++position)
        {
            if (startsWith (literal))
            {
                position += std::strlen (literal);
                return true;
            }
        }

        return false;
    }

    void skipSpace() noexcept
    {
        while (! atEnd() && isSpace (*position))
            ++position;
    }

    bool name() noexcept
    {
        if (atEnd() || ! isNameStart (*position))
            return false;

        while (++position != end && isNameChar (*position))
        {
        }

        // The framework's reader would carry a name on through a non-ASCII letter.
        return ! atEnd() && (isSpace (*position) || *position == '=' || *position == '/' || *position == '>');
    }

    bool attributesThenEnd (bool& opened) noexcept
    {
        for (;;)
        {
            skipSpace();

            if (take ('>'))
            {
                opened = true;
                return true;
            }

            if (startsWith ("/>"))
            {
                position += 2;
                opened = false;
                return true;
            }

            if (! name())
                return false;

            skipSpace();

            if (! take ('='))
                return false;

            skipSpace();

            if (! quotedValue())
                return false;
        }
    }

    bool quotedValue() noexcept
    {
        if (atEnd() || (*position != '"' && *position != '\''))
            return false;

        const auto quote = *position++;
        const auto* const start = position;

        for (; ! atEnd() && *position != quote; ++position)
            if (*position == '&')
                return false;

        if (atEnd() || ! hasOnlyShortExponents (start, position))
            return false;

        ++position;
        return true;
    }

    bool textUpToNextTag() noexcept
    {
        for (; ! atEnd() && *position != '<'; ++position)
            if (*position == '&')
                return false;

        return ! atEnd();
    }

    // Up to six significant exponent digits keep the framework's int exponent far from overflowing and
    // already reach past the double range, so the value reads the same as with any longer exponent.
    static bool hasOnlyShortExponents (const char* start, const char* stop) noexcept
    {
        for (auto* p = start; p != stop; ++p)
        {
            if (*p != 'e' && *p != 'E')
                continue;

            auto* digit = p + 1;

            if (digit != stop && (*digit == '+' || *digit == '-'))
                ++digit;

            while (digit != stop && *digit == '0')
                ++digit;

            for (int count = 0; digit != stop && isDigit (*digit); ++digit)
                if (++count > 6)
                    return false;
        }

        return true;
    }

    const char* position;
    const char* const end;
};
} // namespace

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != xmlMagic)
        return {};

    // Read as signed, as the framework does: a length with its top bit set holds no text.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    // A length beyond the data is cut to the data.
    const auto numTextBytes = juce::jmin (sizeInBytes - 8, length);
    const auto* text = bytes + 8;

    // The framework asserts on text that is not UTF-8; no block of ours holds any.
    if (numTextBytes > maxTextBytes || ! juce::CharPointer_UTF8::isValidString (text, numTextBytes)
        || hasOverlongForms (text, (size_t) numTextBytes))
        return {};

    // The framework's string ends at the first zero byte.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) numTextBytes));
    const auto numUsedBytes = zero != nullptr ? (size_t) (zero - text) : (size_t) numTextBytes;

    if (! PlainXmlCheck (text, numUsedBytes).run())
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}
} // namespace StateBlock
