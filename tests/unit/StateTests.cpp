/*
 * Tests how the processor saves its parameters into a state block and restores them from one. A
 * block is four magic bytes, a little-endian 32-bit length field, the XML text and a trailing zero
 * byte. makeBlock builds such blocks with any of these parts altered, and elementBlock wraps one
 * element's attributes after the XML header. The tests check the exact saved layout, exact round
 * trips and independence from the global C++ locale. They also check which parameters a restore
 * notifies and how attribute texts are parsed, clamped and snapped. Malformed, oversized or
 * hostile blocks must change no parameter and send no notification.
 */
#include "HostView.h"
#include "KorvaneAudioProcessor.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

#include <climits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The trailing space matches the separator between header and element in the saved text.
const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** Magic, length field (the text's length unless given), text and, unless left out, the zero byte. */
juce::MemoryBlock makeBlock (const std::string& text, std::optional<juce::uint32> lengthField = {},
                             bool withZeroByte = true, const char* magic = "VC2!")
{
    juce::MemoryBlock block;
    block.append (magic, 4);
    // The field is stored little-endian whatever the machine's byte order. By default it counts
    // only the text, so a 10-byte text gives a 19-byte block (8 + 10 + 1) whose field reads 10.
    const auto length = juce::ByteOrder::swapIfBigEndian (lengthField.value_or ((juce::uint32) text.size()));
    block.append (&length, 4);
    block.append (text.data(), text.size());

    // Leaving the zero byte out tests blocks whose text runs to the very end of the data.
    if (withZeroByte)
        block.append ("", 1);

    return block;
}

juce::MemoryBlock elementBlock (const std::string& attributes, const std::string& tag = "MYPLUGINSETTINGS")
{
    return makeBlock (header + "<" + tag + " " + attributes + "/>");
}

juce::MemoryBlock getState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** Random legal values for all sixteen parameters, so that a restore which changes anything shows. */
void randomise (KorvaneAudioProcessor& processor, juce::Random& random)
{
    *processor.enableParameter = random.nextBool();

    // nextFloat gives a real value in [0, 1), which each parameter converts to its normalised
    // form.
    for (auto* parameter : processor.getFloatParameters())
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (random.nextFloat()));
}

// A count of zero or less gives an empty string.
std::string repeat (const std::string& piece, int count)
{
    std::string result;

    for (int i = 0; i < count; ++i)
        result += piece;

    return result;
}

std::string nested (int depth)
{
    // Builds depth element levels in all: the root plus depth - 1 nested <a> elements, so nested
    // (3) is the root holding <a><a></a></a>. The root carries dbInput so that an accepted block
    // shows as input 0.25.
    return "<MYPLUGINSETTINGS dbInput=\"0.25\">" + repeat ("<a>", depth - 1) + repeat ("</a>", depth - 1)
           + "</MYPLUGINSETTINGS>";
}
} // namespace

TEST (State, ANewProcessorsBlockHasTheFrameworkLayout)
{
    // Numbers are the float values widened to double and written with up to 16 significant digits,
    // trailing zeros dropped, so 0.64f appears as 0.64000004529953. A zero is written 0.0, and
    // Enable is written 1.
    const std::string expectedText =
        R"(<?xml version="1.0" encoding="UTF-8"?> <MYPLUGINSETTINGS dbEnable="1" dbInput="0.5" )"
        R"(dbShape="0.64000004529953" dbAttack="0.0" dbRelease="0.1000000014901161" dbOutput="0.6300000548362732" )"
        R"(dbPin_01="0.0" dbPin_02="0.1110000088810921" dbPin_03="0.2220000177621841" dbPin_04="0.3330000042915344" )"
        R"(dbPin_05="0.4440000355243683" dbPin_06="0.5550000071525574" dbPin_07="0.6670000553131104" )"
        R"(dbPin_08="0.7780000567436218" dbPin_09="0.8890000581741333" dbPin_10="0.8890000581741333"/>)";

    KorvaneAudioProcessor processor;
    const auto block = getState (processor);
    const auto* bytes = static_cast<const char*> (block.getData());

    // Eight bytes of magic and length field, then the text, then one zero byte.
    ASSERT_EQ (block.getSize(), 8 + expectedText.size() + 1);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length field counts the text alone: the block size less the eight leading bytes and the
    // zero byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (std::string (bytes + 8, expectedText.size()), expectedText);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The block replaces whatever the destination held.
    juce::MemoryBlock used (4096, true);
    // A 4096-byte destination filled with 0x5a must come back equal to the fresh block, so nothing
    // of its old size or contents may remain.
    used.fillWith (0x5a);
    processor.getStateInformation (used);
    EXPECT_EQ (used, block);
}

TEST (State, RoundTripsRestoreEveryValueExactly)
{
    juce::Random random (4);

    // A fixed seed keeps the twenty rounds reproducible.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        KorvaneAudioProcessor source;
        randomise (source, random);
        const auto block = getState (source);

        KorvaneAudioProcessor fresh;
        restore (fresh, block);
        EXPECT_EQ (parameterValues (fresh), parameterValues (source));
        // Saving the restored processor must give back the same bytes, not only equal values.
        EXPECT_EQ (getState (fresh), block);

        // Scrambling the source first shows that a restore over other values sets every parameter,
        // not only a restore over a new processor's values.
        randomise (source, random);
        restore (source, block);
        EXPECT_EQ (parameterValues (source), parameterValues (fresh));
    }
}

TEST (State, TheHostsGlobalLocaleChangesNeitherTheBlockNorTheTexts)
{
    // A host may set the global C++ locale to one with a decimal comma. The block once came out as
    // dbShape="0,6400000452995300", which restored every float to 0, and the texts as "0,64".
    struct ScopedGlobalLocale
    {
        // std::locale throws std::runtime_error when the named locale is not installed, which
        // fails the test rather than skipping it.
        explicit ScopedGlobalLocale (const char* name)
            : previous (std::locale::global (std::locale (name)))
        {
        }
        // Restores the previous global locale even when an assertion ends the test early.
        ~ScopedGlobalLocale() { std::locale::global (previous); }
        const std::locale previous;
    };

    juce::Random random (15);

    for (auto* name : { "de_DE.UTF-8", "fr_FR.UTF-8" })
    {
        SCOPED_TRACE (name);
        KorvaneAudioProcessor source;
        randomise (source, random);
        // The block and the texts are taken before the locale changes, as the reference they must
        // still match afterwards.
        const auto blockInC = getState (source);
        std::vector<juce::String> textsInC;

        for (auto* parameter : source.getParameters())
            textsInC.push_back (parameter->getCurrentValueAsText());

        const ScopedGlobalLocale locale (name);
        std::ostringstream stream;
        stream << 0.5;
        ASSERT_EQ (stream.str(), "0,5") << "the locale has no decimal comma, so this test would show nothing";

        EXPECT_EQ (getState (source), blockInC);
        KorvaneAudioProcessor fresh;
        restore (fresh, blockInC);
        EXPECT_EQ (parameterValues (fresh), parameterValues (source));

        for (int i = 0; i < source.getParameters().size(); ++i)
            EXPECT_EQ (source.getParameters()[i]->getCurrentValueAsText(), textsInC[(size_t) i]);

        const juce::AudioProcessorParameter& shape = *source.shapeParameter;
        // getText with the value 0.64 and a length of 100 must also keep the decimal point.
        EXPECT_EQ (shape.getText (0.64f, 100), "0.64");
    }
}

TEST (State, RestoringNotifiesEveryFloatAndEnableOnlyOnAChange)
{
    struct Case
    {
        const char* what;
        bool enableDiffers;
    };

    for (const auto& c : { Case { "equal values", false }, Case { "Enable differs", true } })
    {
        SCOPED_TRACE (c.what);
        KorvaneAudioProcessor processor;
        // Program 3 makes the state differ from a new processor's while Enable stays on.
        processor.setCurrentProgram (3);
        const auto block = getState (processor);
        const auto values = parameterValues (processor);

        if (c.enableDiffers)
            *processor.enableParameter = false;

        HostView host (processor);
        restore (processor, block);

        auto expected = floatParameterIndexes();

        // Enable, host index 0, is expected first, ahead of the fifteen floats, and only when the
        // restored value differs from the current one.
        if (c.enableDiffers)
            expected.insert (expected.begin(), 0);

        EXPECT_EQ (host.changedIndexes(), expected);
        EXPECT_EQ (host.gestures, 0);
        EXPECT_EQ (parameterValues (processor), values);
        // The program index is not part of the state.
        EXPECT_EQ (processor.getCurrentProgram(), 3);
    }
}

TEST (State, TheTagIsComparedWithoutRegardToCase)
{
    struct Case
    {
        const char* tag;
        bool accepted;
    };

    // Only the exact tag, in any letter case, is accepted; a tag one character short or long is
    // not.
    const Case cases[] = { { "MYPLUGINSETTINGS", true }, { "mypluginsettings", true },   { "MyPluginSettings", true },
                           { "MYPLUGINSETTING", false }, { "MYPLUGINSETTINGSX", false }, { "PLUGINSTATE", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tag);
        KorvaneAudioProcessor processor;
        HostView host (processor);
        restore (processor, elementBlock (R"(dbEnable="0" dbInput="0.25")", c.tag));

        // A new processor holds input 0.5 with Enable on, so a rejected block leaves both as they
        // were.
        EXPECT_EQ (processor.inputParameter->get(), c.accepted ? 0.25f : 0.5f);
        EXPECT_EQ (processor.enableParameter->get(), ! c.accepted);
        // An accepted block sends sixteen notifications: one for Enable, which goes from on to
        // off, and one for each of the fifteen floats.
        EXPECT_EQ (host.changes.size(), c.accepted ? 16u : 0u);
    }
}

TEST (State, MissingAttributesKeepTheirValues)
{
    struct Case
    {
        const char* what;
        std::string attributes;
        // Host index 8 is pin 3: Enable is 0, the five controls are 1 to 5, and pins 1 to 10 are 6
        // to 15.
        int changedIndex; // host index of the one value that changes, or -1
        float newValue;
    };

    // Attribute names are matched with their case, unlike the tag, so the differently cased names
    // are ignored.
    const Case cases[] = {
        { "only pin 3", R"(dbPin_03="0.7")", 8, 0.7f },
        { "no attributes", "", -1, 0.0f },
        { "names differ in case", R"(DBINPUT="0.25" dbpin_03="0.7" DbEnable="0")", -1, 0.0f },
        { "only others", R"(dbPin_11="0.3" input="0.3")", -1, 0.0f },
    };

    juce::Random random (7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KorvaneAudioProcessor processor;
        randomise (processor, random);
        auto expected = parameterValues (processor);

        if (c.changedIndex >= 0)
            expected[(size_t) c.changedIndex] = c.newValue;

        HostView host (processor);
        restore (processor, elementBlock (c.attributes));

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_FLOAT_EQ (parameterValues (processor)[i], expected[i]) << "parameter " << i;

        // A missing float attribute still sets the parameter again, with notification.
        EXPECT_EQ (host.changedIndexes(), floatParameterIndexes());
    }
}

TEST (State, EnableIsOnForAnyNumberButZero)
{
    constexpr int unchanged = -1;

    struct Case
    {
        const char* text;
        int expected; // 1 on, 0 off, or unchanged
    };

    // Any text that reads as a number other than zero turns Enable on, infinities included. A text
    // with no number reads as zero and turns it off. A NaN leaves it as it was.
    const Case cases[] = { { "0", 0 },   { "1", 1 },           { "2", 1 },           { "0.5", 1 },  { "-1", 1 },
                           { "inf", 1 }, { "1e308", 1 },       { "on", 0 },          { "true", 0 }, { "", 0 },
                           { "0.0", 0 }, { "nan", unchanged }, { "-NaN", unchanged } };

    for (const auto& c : cases)
    {
        for (const bool before : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "\"" << c.text << "\" from " << before);
            KorvaneAudioProcessor processor;
            *processor.enableParameter = before;
            HostView host (processor);

            restore (processor, elementBlock (std::string ("dbEnable=\"") + c.text + "\""));

            const bool after = c.expected == unchanged ? before : c.expected == 1;
            EXPECT_EQ (processor.enableParameter->get(), after);
            // Fifteen float notifications always come; Enable adds a sixteenth only when its value
            // changes.
            EXPECT_EQ (host.changes.size(), after != before ? 16u : 15u);
        }
    }
}

TEST (State, FloatValuesAreClampedAndSnapped)
{
    constexpr float unchanged = -1.0f;

    struct Case
    {
        const char* text;
        float expected;
    };

    // Values are clamped to 0 to 1 and rounded to the nearest 0.001, so 0.1236 becomes 0.124 and
    // 0.0004 becomes 0. A leading space or plus sign is read, reading stops at trailing letters,
    // and a text with no number gives 0. A NaN leaves the pin as it was.
    const Case cases[] = {
        { "1.5", 1.0f },       { "-3", 0.0f },    { "0.1234", 0.123f }, { "0.1236", 0.124f }, { "0.12349", 0.123f },
        { "0.0004", 0.0f },    { "+0.5", 0.5f },  { " 0.25", 0.25f },   { "0.25abc", 0.25f }, { "25e-2", 0.25f },
        { "inf", 1.0f },       { "-inf", 0.0f },  { "1e308", 1.0f },    { "-1e308", 0.0f },   { "1e9999", 1.0f },
        { "1e-400", 0.0f },    { "words", 0.0f }, { "", 0.0f },         { "nan", unchanged }, { "NaN", unchanged },
        { "-nan", unchanged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "\"" << c.text << "\"");
        KorvaneAudioProcessor processor;
        // Pin 3 is the parameter written by the dbPin_03 attribute.
        auto* pin = processor.pinParameters[2];
        const auto before = pin->get();
        HostView host (processor);

        restore (processor, elementBlock (std::string ("dbPin_03=\"") + c.text + "\""));

        EXPECT_FLOAT_EQ (pin->get(), c.expected == unchanged ? before : c.expected);
        EXPECT_TRUE (isOnGrid (pin->get())) << pin->get();
        // Even a NaN that keeps the old value still notifies all fifteen floats.
        EXPECT_EQ (host.changedIndexes(), floatParameterIndexes());
    }
}

TEST (State, PlainXmlVariantsAreAccepted)
{
    const std::string element = R"(<MYPLUGINSETTINGS dbInput="0.25"/>)";
    std::string manyAttributes;

    // Attributes are added until the text is within 200 bytes of StateBlock::maxTextBytes, so the
    // whole element stays short of the limit while holding very many attributes.
    for (int i = 0; manyAttributes.size() < (size_t) StateBlock::maxTextBytes - 200; ++i)
        manyAttributes += " extra" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    // Accepted variants include a length field beyond the data or covering the zero byte,
    // spread-out layout with single quotes, children, and bytes after the element. The text after
    // the inner zero byte holds constructs that are refused elsewhere, so its acceptance shows
    // that reading stops at the first zero byte.
    const Case cases[] = {
        { "without a header", makeBlock (element) },
        { "without the zero byte", makeBlock (header + element, {}, false) },
        { "a length field larger than the data", makeBlock (header + element, 100000) },
        { "a length field that takes in the zero byte",
          makeBlock (header + element, (juce::uint32) (header.size() + element.size() + 1)) },
        { "laid out over lines", makeBlock (header + "\r\n<MYPLUGINSETTINGS\n\tdbInput = '0.25'\n/>\n") },
        { "children and text",
          makeBlock (R"(<MYPLUGINSETTINGS dbInput="0.25"><child a="1">text é</child><other/></MYPLUGINSETTINGS>)") },
        { "nested to the limit", makeBlock (nested (StateBlock::maxDepth)) },
        { "other attributes with any text", makeBlock (R"(<MYPLUGINSETTINGS a="<é>" dbInput="0.25" b='"'/>)") },
        { "bytes after the element", makeBlock (element + "<<&&\xc3\xa9", {}, false) },
        { "a zero byte inside the text", makeBlock (element + std::string (1, '\0') + "<!DOCTYPE &#x") },
        { "an exponent with many leading zeros",
          makeBlock (R"(<MYPLUGINSETTINGS dbInput="25e-00000000000000000002"/>)") },
        { "many attributes", makeBlock ("<MYPLUGINSETTINGS" + manyAttributes + " dbInput=\"0.25\"/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KorvaneAudioProcessor processor;
        restore (processor, c.block);
        EXPECT_EQ (processor.inputParameter->get(), 0.25f);
    }
}

TEST (State, RejectedBlocksChangeNothing)
{
    // Each case carries dbEnable="0" and dbInput="0.25" where it can, so any accepted read would
    // change values against the randomised state with Enable on.
    const std::string element = R"(<MYPLUGINSETTINGS dbEnable="0" dbInput="0.25"/>)";
    const auto text = header + element;
    const auto length = (juce::uint32) text.size();

    const std::string entityLoop = R"(<!DOCTYPE MYPLUGINSETTINGS [<!ENTITY a "x&a;">]>)"
                                   R"(<MYPLUGINSETTINGS dbInput="&a;"/>)";
    // Each level repeats the one below ten times: a is 10 characters, b is 100 and c is 1000, so
    // the eight &c; references would expand to 8000 characters.
    const std::string entityExplosion = R"(<!DOCTYPE MYPLUGINSETTINGS [<!ENTITY a "aaaaaaaaaa">)"
                                        R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
                                        R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>)"
                                        R"(<MYPLUGINSETTINGS dbInput="0.25" x="&c;&c;&c;&c;&c;&c;&c;&c;"/>)";

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    // Refused are a length field that is zero, has its top bit set or cuts the element, any DTD,
    // comment, CDATA, processing instruction or character reference, and unquoted values. Invalid
    // or overlong UTF-8 is refused too, as are names starting with a digit or holding non-ASCII
    // bytes, and an exponent too large for an int.
    const Case cases[] = {
        { "8 bytes", makeBlock ("", length, false) },
        { "wrong magic", makeBlock (text, {}, true, "VC2?") },
        { "a length field of 0", makeBlock (text, 0) },
        { "a length field with its top bit set", makeBlock (text, 0x80000000u | length) },
        { "a length field of all ones", makeBlock (text, 0xffffffffu) },
        { "a length field that cuts the element", makeBlock (text, length - 3) },
        { "text that is not XML", makeBlock ("dbInput=0.25 dbEnable=0") },
        { "only a header", makeBlock (header) },
        { "an unclosed element", makeBlock (R"(<MYPLUGINSETTINGS dbEnable="0" dbInput="0.25">)") },
        { "an unclosed quote", makeBlock (R"(<MYPLUGINSETTINGS dbEnable="0" dbInput="0.25/>)") },
        { "a close tag first", makeBlock ("</MYPLUGINSETTINGS>" + element) },
        { "nesting past the limit", makeBlock (nested (StateBlock::maxDepth + 1)) },
        { "very deep nesting", makeBlock (repeat ("<a>", 20000)) },
        { "megabytes",
          makeBlock ("<MYPLUGINSETTINGS dbEnable=\"0\" dbInput=\"0.25\"" + repeat (" x=\"1\"", 400000) + "/>") },
        { "text past the size limit", makeBlock ("<MYPLUGINSETTINGS dbEnable=\"0\" dbInput=\"0.25\" x=\""
                                                 + repeat ("1", StateBlock::maxTextBytes) + "\"/>") },
        { "a recursive entity", makeBlock (entityLoop) },
        { "an entity explosion", makeBlock (entityExplosion) },
        { "a numeric reference at the end of the data",
          makeBlock (R"(<MYPLUGINSETTINGS dbEnable="0" dbInput="0.25" x="&#x)", {}, false) },
        { "a character reference", makeBlock (R"(<MYPLUGINSETTINGS dbEnable="0" dbInput="0&#46;25"/>)") },
        { "a comment", makeBlock ("<!-- saved -->" + element) },
        { "CDATA", makeBlock (R"(<MYPLUGINSETTINGS dbEnable="0" dbInput="0.25"><![CDATA[x]]></MYPLUGINSETTINGS>)") },
        { "a processing instruction inside",
          makeBlock (R"(<MYPLUGINSETTINGS dbEnable="0" dbInput="0.25"><?pi x?></MYPLUGINSETTINGS>)") },
        { "an attribute name starting with a digit",
          makeBlock (R"(<MYPLUGINSETTINGS 1x="0" dbEnable="0" dbInput="0.25"/>)") },
        { "a tag starting with a digit", makeBlock (R"(<1MYPLUGINSETTINGS dbEnable="0" dbInput="0.25"/>)") },
        { "a non-ASCII name", makeBlock ("<MYPLUGINSETTINGS dbEnable=\"0\" dbInput=\"0.25\" n\xc3\xa9=\"1\"/>") },
        { "an unquoted value", makeBlock (R"(<MYPLUGINSETTINGS dbEnable=0 dbInput="0.25"/>)") },
        { "invalid UTF-8", makeBlock ("<MYPLUGINSETTINGS dbEnable=\"0\" dbInput=\"0.25\" x=\"\xc3\"/>") },
        { "UTF-8 cut at the end of the data", makeBlock (element + "\xe2\x82", {}, false) },
        { "an overlong '<' in a value",
          makeBlock ("<MYPLUGINSETTINGS dbEnable=\"0\" dbInput=\"0.25\" x=\"\xc0\xbc\"/>") },
        { "an overlong '<' in text",
          makeBlock ("<MYPLUGINSETTINGS dbEnable=\"0\" dbInput=\"0.25\">\xe0\x80\xbc 1/></MYPLUGINSETTINGS>") },
        { "an exponent of ten digits",
          makeBlock (R"(<MYPLUGINSETTINGS dbEnable="0" dbInput="0.25" dbShape="1e2147483648"/>)") },
    };

    juce::Random random (11);
    // One processor serves every case, so a case that changed anything would also spoil every case
    // after it.
    KorvaneAudioProcessor processor;
    randomise (processor, random);
    *processor.enableParameter = true;
    const auto before = parameterValues (processor);
    HostView host (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (processor, c.block);
        EXPECT_EQ (parameterValues (processor), before);
        EXPECT_EQ (host.changes.size(), 0u);
    }

    // Null data, a size of 0 or 8, a size claiming bytes that are not there, and negative sizes
    // must all be ignored.
    const auto good = makeBlock (text);
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (good.getData(), 8);
    processor.setStateInformation (good.getData(), -1);
    processor.setStateInformation (good.getData(), INT_MIN);
    EXPECT_EQ (parameterValues (processor), before);
    EXPECT_EQ (host.changes.size(), 0u);
}

TEST (State, RandomBytesChangeNothing)
{
    // An alphabet of XML punctuation plus the letters of the tag, an attribute name and a number,
    // so that odd rounds come closer to parsable text.
    const std::string xmlish = "<>/=\"' ?!-[]&#x;\r\n\tabcMYPLUGINSETTINGSdbInput0.5e9\xc3\xa9";
    juce::Random random (12);
    KorvaneAudioProcessor processor;
    const auto before = parameterValues (processor);
    HostView host (processor);

    for (int round = 0; round < 3000; ++round)
    {
        // Texts run from 0 to 599 bytes.
        std::string bytes ((size_t) random.nextInt (600), '\0');

        for (auto& byte : bytes)
            byte = round % 2 == 0 ? (char) random.nextInt (256) : xmlish[(size_t) random.nextInt ((int) xmlish.size())];

        // Most rounds carry the magic and a length field near the real one, so that the text is read.
        const auto block =
            round % 3 == 0
                ? makeBlock (bytes, (juce::uint32) random.nextInt64(), random.nextBool())
                : makeBlock (bytes, (juce::uint32) bytes.size() + (juce::uint32) random.nextInt (3), random.nextBool());
        // Every fifth round passes a size anywhere from 0 to the full block, cutting the block
        // short.
        const auto size = round % 5 == 0 ? random.nextInt ((int) block.getSize() + 1) : (int) block.getSize();
        processor.setStateInformation (block.getData(), size);
    }

    EXPECT_EQ (parameterValues (processor), before);
    EXPECT_EQ (host.changes.size(), 0u);
}
