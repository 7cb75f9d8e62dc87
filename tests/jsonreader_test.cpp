// The scene file's JSON reader against the JSON library's event reader on texts where readers
// tend to part: both must take or refuse each text, with the same events and values, whether
// the text is held whole or read from a file through buffers that cut it anywhere.
#include <gtest/gtest.h>

#include <string>

#include "jsonevents.h"

namespace {

// One text for the parameterized test below; its name becomes the test's suffix through the
// generator at the bottom, so Google Test needs each name to be unique and made only of letters,
// digits and underscores.
struct JsonCase {
    const char* name;
    std::string text;
    // The test asserts that the library agrees with this flag before it looks at the scene file's
    // reader, so a wrong flag fails the case instead of hiding a disagreement between the two
    // readers.
    bool accepted;  // by the library, as its documentation and RFC 8259 have it
};

// Gives depth opening brackets followed by as many closing ones, so Nested(3) is "[[[]]]"; at
// 10000 it checks that neither reader gives up on a deep but valid text.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A list long enough that buffers of 64 bytes and more cut its numbers and strings anywhere.
std::string LongList() {
    // The list is opened here and closed on return, so the result is one valid array however many
    // values go in.
    std::string text = "[";
    // The values sit at integer and double limits, in escapes and in multi-byte text, so that
    // buffer edges fall inside exactly the tokens that are hardest to resume.
    const char* const values[] = {"0", "-0", "17", "-123456", "18446744073709551615", "18446744073709551616",
                                  "-9223372036854775808", "-9223372036854775809", "3.25", "-0.001", "1e-7",
                                  "6.02214076e23", "2.2250738585072014e-308", "0.1000000000000000055511151231257827",
                                  "\"plain text\"", "\"\\u00e9\\ud83d\\ude00\\n\"", "\"\xc3\xa9\xe2\x82\xac\"",
                                  "true", "null", "{\"key\": [1, 2.5]}"};
    // There are 40 rounds of 20 values, 800 entries in all, so even the largest buffer tried below
    // is refilled many times.
    for (int i = 0; i < 40; ++i) {
        // The separator is added only once the text holds more than the opening bracket: after "["
        // (size 1) the first "0" goes in bare, and the next value comes after ", ".
        for (const char* v : values) text += std::string(text.size() > 1 ? ", " : "") + v;
    }
    return text + "]";
}

// LongListCut keeps only the first 1000 bytes of the long list, so it ends inside the list without
// its closing bracket and must be refused.
const JsonCase kCases[] = {
    // Numbers.
    {"MinusZero", "-0", true},
    {"MinusZeroFloat", "-0.0", true},
    {"LargestDouble", "1e308", true},
    {"DoubleOverflow", "1e309", false},
    {"NegativeDoubleOverflow", "-1e309", false},
    {"SmallestDenormal", "4.9e-324", true},
    {"UnderflowToZero", "1e-400", true},
    {"NegativeUnderflowToZero", "-1e-400", true},
    {"LargestUnsigned", "18446744073709551615", true},
    {"UnsignedOverflowIsDouble", "18446744073709551616", true},
    {"LongWholeNumberIsDouble", "123456789012345678901234567890", true},
    {"SmallestInteger", "-9223372036854775808", true},
    {"BelowSmallestIntegerIsDouble", "-9223372036854775809", true},
    {"WholeWithFraction", "1.0", true},
    {"CapitalExponentPlus", "1E+2", true},
    {"ExponentMinus", "25e-1", true},
    {"ExponentLeadingZeros", "1e0005", true},
    {"HalfwayRounding", "9007199254740993", true},
    {"HalfwayRoundingFloat", "9007199254740993.0", true},
    {"ManyDigitsNearHalfway", "0.1000000000000000055511151231257827021181583404541015625", true},
    {"SeventeenDigits", "[0.30000000000000004, 2.2250738585072011e-308, 1.7976931348623157e308]", true},
    {"LeadingZero", "01", false},
    {"LeadingZeros", "[007]", false},
    {"MinusAlone", "-", false},
    {"MinusInList", "[-]", false},
    {"LeadingDot", ".5", false},
    {"TrailingDot", "5.", false},
    {"ExponentWithoutDigits", "1e", false},
    {"ExponentSignWithoutDigits", "1e+", false},
    {"PlusSign", "+1", false},
    {"Hexadecimal", "0x10", false},
    {"Infinity", "Infinity", false},
    {"NotANumber", "NaN", false},
    // Strings.
    {"EscapedZero", "\"a\\u0000b\"", true},
    {"EveryShortEscape", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", true},
    {"SurrogatePair", "\"\\ud83d\\ude00\"", true},
    {"LoneHighSurrogate", "\"\\ud83d\"", false},
    {"HighSurrogateThenLetter", "\"\\ud83dx\"", false},
    {"LoneLowSurrogate", "\"\\ude00\"", false},
    {"TwoHighSurrogates", "\"\\ud83d\\ud83d\"", false},
    {"UnknownEscape", "\"\\x41\"", false},
    {"ShortUnicodeEscape", "\"\\u12\"", false},
    {"TwoByteUtf8", "\"\xc3\xa9\"", true},
    {"ThreeAndFourByteUtf8", "\"\xe2\x82\xac\xf0\x9f\x98\x80\"", true},
    {"OverlongUtf8", "\"\xc0\xaf\"", false},
    {"Utf8Surrogate", "\"\xed\xa0\x80\"", false},
    {"Utf8AboveUnicode", "\"\xf4\x90\x80\x80\"", false},
    {"LoneContinuationByte", "\"\x80\"", false},
    {"CutUtf8", "\"\xe2\x82\"", false},
    {"RawTab", "\"a\tb\"", false},
    {"RawNewline", "\"a\nb\"", false},
    {"RawZeroByte", std::string("\"a\0b\"", 5), false},
    {"RawDelete", "\"\x7f\"", true},
    {"Unterminated", "\"abc", false},
    {"KeysEscaped", "{\"\\u0041\": 1, \"\xc3\xa9\": [\"x\"]}", true},
    // Whitespace, structure, the end of the text.
    {"AllWhitespace", " \t\r\n[ \t\r\n1 \t\r\n, \t\r\n{ \"a\" \t\r\n: \t\r\nnull } ] \t\r\n", true},
    {"FormFeedIsNoWhitespace", "\f1", false},
    {"DeepNesting", Nested(10000), true},
    {"LongList", LongList(), true},
    {"LongListCut", LongList().substr(0, 1000), false},
    {"DeepNestingUnclosed", std::string(10000, '[') + "]", false},
    {"TrailingGarbage", "[1] x", false},
    {"TwoValues", "1 2", false},
    {"TrailingComma", "[1,]", false},
    {"TrailingCommaInObject", "{\"a\":1,}", false},
    {"MissingColon", "{\"a\" 1}", false},
    {"NumberKey", "{1: 2}", false},
    {"WrongClose", "[1}", false},
    {"Empty", "", false},
    {"OnlyWhitespace", "  \n", false},
    {"CutLiteral", "tru", false},
    {"LiteralWithTail", "nulll", false},
    // The library takes a zero byte where a token would start for the end of the text.
    {"ZeroByteAfterValue", std::string("1\0", 2), true},
    {"ZeroByteThenGarbage", std::string("[1] \0x", 6), true},
    {"ZeroByteInList", std::string("[1\0]", 4), false},
    {"ZeroByteAlone", std::string("\0", 1), false},
    // A byte-order mark.
    {"ByteOrderMark", "\xef\xbb\xbf[1]", true},
    {"ByteOrderMarkAlone", "\xef\xbb\xbf", false},
    {"CutByteOrderMark", "\xef\xbb[1]", false},
    {"ByteOrderMarkTwice", "\xef\xbb\xbf\xef\xbb\xbf[1]", false},
    {"ByteOrderMarkAfterSpace", " \xef\xbb\xbf[1]", false},
};

class JsonReaderTest : public testing::TestWithParam<JsonCase> {};

// The library's outcome is the reference; the events are compared even when a text is refused, so
// both readers must also report the same events up to where they stopped.
TEST_P(JsonReaderTest, SameOutcomeAndEventsAsTheLibrary) {
    const JsonCase& c = GetParam();
    const jsonevents::Outcome library = jsonevents::ByLibrary(c.text);
    ASSERT_EQ(library.accepted, c.accepted);
    const jsonevents::Outcome whole = jsonevents::ByOwnReader(c.text);
    EXPECT_EQ(whole.accepted, library.accepted);
    EXPECT_EQ(whole.events, library.events);
    // Buffers of 1 to 3 bytes split every escape, number and multi-byte sequence, and the larger
    // sizes, 64 and 65 among them, shift where the long list is cut.
    for (const std::size_t buffer : {1, 2, 3, 7, 64, 65, 100, 257}) {
        SCOPED_TRACE("buffer of " + std::to_string(buffer) + " bytes");
        const jsonevents::Outcome file = jsonevents::ByOwnReaderFromFile(c.text, buffer);
        EXPECT_EQ(file.accepted, library.accepted);
        EXPECT_EQ(file.events, library.events);
    }
}

// The name generator makes a failure show up under the case's own name rather than its index in
// kCases.
INSTANTIATE_TEST_SUITE_P(Texts, JsonReaderTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<JsonCase>& p) { return std::string(p.param.name); });

}  // namespace
