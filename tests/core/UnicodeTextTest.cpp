/*
 * Checks text functions against fixed rows of input and expected output, with UTF-8 bytes in and
 * out. One set of suites runs parameterised cases, where a struct of views feeds a single test
 * body; the others walk their rows or calls directly. Two units must be kept apart throughout:
 * counting, shortening, dropping and keeping the last part work in user-perceived characters,
 * while prefixWithin and originalOffset work in bytes. Ill-formed bytes are part of the contract
 * as well: trimming, case mapping and counting carry them along, repairedUtf8 replaces them, and
 * shownSafely spells them out.
 */
#include "ovramac/UnicodeText.h"
#include "ovramac/LowercasedText.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

// Shared by the trimming and the capitalising suites. The views point at string literals, which
// live as long as the program, so storing them in parameters is fine. A view made from a plain
// literal ends at the first NUL, so a row with an embedded NUL would need an explicit length.
struct TextCase {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
};

// GoogleTest wants a std::string, and a string_view does not convert to one implicitly. The result
// becomes part of the test's name, so row names must be unique within a suite and hold only
// letters, digits and underscores.
std::string rowName(const ::testing::TestParamInfo<TextCase>& info) {
    return std::string(info.param.name);
}

class UnicodeTextTrimmed : public ::testing::TestWithParam<TextCase> {};

TEST_P(UnicodeTextTrimmed, RemovesWhiteSpaceAndLineBreaksAtBothEndsOnly) {
    EXPECT_EQ(UnicodeText::trimmed(GetParam().input), GetParam().expected);
}

// White space here is the Unicode property, not just ASCII: U+0085, U+00A0 and U+3000 go, but
// U+200B stays because it lacks that property. Stray bytes count as content, so trimming stops at
// them: the blanks outside \xff and \xc3 go and those between them stay.
INSTANTIATE_TEST_SUITE_P(Texts, UnicodeTextTrimmed,
                         ::testing::Values(TextCase{"Empty", "", ""}, TextCase{"BlanksOnly", " \t\r\n ", ""},
                                           TextCase{"AsciiSpaces", "  start claude  ", "start claude"},
                                           TextCase{"InsideKept", "a \t\n b", "a \t\n b"},
                                           TextCase{"VerticalTabFormFeed", "\v\fx\v\f", "x"},
                                           TextCase{"NoBreakSpace", "\u00a0x\u00a0", "x"},
                                           TextCase{"NextLine", "\u0085x\u0085", "x"},
                                           TextCase{"LineAndParagraphSeparators", "\u2028x\u2029", "x"},
                                           TextCase{"IdeographicSpace", "\u3000x\u3000", "x"},
                                           TextCase{"EmSpaceAndNarrowNoBreak", "\u2003x\u202f", "x"},
                                           TextCase{"ZeroWidthSpaceIsNotWhiteSpace", "\u200bx", "\u200bx"},
                                           TextCase{"IllFormedBytesKept", " \xff x \xc3 ", "\xff x \xc3"},
                                           TextCase{"NonAscii", " Größe ", "Größe"}),
                         rowName);

// Both expectations start from the same input; upper is not derived from lower. The capital sharp
// s shows the difference: upper-casing it directly leaves it alone, while its lower form ß would
// upper-case to SS.
struct CaseMappingCase {
    std::string_view name;
    std::string_view input;
    std::string_view lower;
    std::string_view upper;
};

class UnicodeTextCaseMapping : public ::testing::TestWithParam<CaseMappingCase> {};

TEST_P(UnicodeTextCaseMapping, UsesTheFullRootLocaleMapping) {
    EXPECT_EQ(UnicodeText::lowercased(GetParam().input), GetParam().lower);
    EXPECT_EQ(UnicodeText::uppercased(GetParam().input), GetParam().upper);
}

// Lower-casing looks at context: the last Σ of ΟΔΟΣ becomes ς, not σ. In the ill-formed row the
// letters around the stray bytes are still mapped. Its literals are split because a hex escape
// takes in every hex digit that follows, so \xffB would be read as one oversized escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnicodeTextCaseMapping,
    ::testing::Values(CaseMappingCase{"Ascii", "Start Claude", "start claude", "START CLAUDE"},
                      CaseMappingCase{"Empty", "", "", ""},
                      // Full mappings change the byte length: ß becomes two letters, İ gains a dot.
                      CaseMappingCase{"SharpS", "straße", "straße", "STRASSE"},
                      CaseMappingCase{"CapitalSharpS", "\u1e9e", "ß", "\u1e9e"},
                      CaseMappingCase{"DottedCapitalI", "İstanbul", "i\u0307stanbul", "İSTANBUL"},
                      // Root locale, never Turkish: I lowers to i.
                      CaseMappingCase{"DotlessRules", "Iı", "iı", "II"},
                      CaseMappingCase{"GreekFinalSigma", "ΟΔΟΣ", "οδος", "ΟΔΟΣ"},
                      CaseMappingCase{"Ligature", "ﬁx", "ﬁx", "FIX"},
                      CaseMappingCase{"IllFormedBytesPassThrough",
                                      "A\xff"
                                      "B\xc3",
                                      "a\xff"
                                      "b\xc3",
                                      "A\xff"
                                      "B\xc3"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
    std::string_view name;
    std::string_view input;
    std::size_t expected;
};

class UnicodeTextCharacterCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(UnicodeTextCharacterCount, CountsUserPerceivedCharacters) {
    EXPECT_EQ(UnicodeText::characterCount(GetParam().input), GetParam().expected);
}

// Several code points can make one character: the family is three emoji held together by two
// joiners, the flag two regional indicators, the Hangul syllable three jamo. The combining accent
// row has five code points in six bytes and still counts 4.
INSTANTIATE_TEST_SUITE_P(Texts, UnicodeTextCharacterCount,
                         ::testing::Values(CountCase{"Empty", "", 0}, CountCase{"Ascii", "web app", 7},
                                           CountCase{"CarriageReturnLineFeedIsOne", "a\r\nb", 3},
                                           CountCase{"PrecomposedAccent", "caf\u00e9", 4},
                                           CountCase{"CombiningAccent", "cafe\u0301", 4},
                                           CountCase{"Flag", "\U0001f1e9\U0001f1ea", 1},
                                           CountCase{"FamilyEmoji",
                                                     "\U0001f468\u200d\U0001f469\u200d\U0001f467", 1},
                                           CountCase{"Hangul", "\u1100\u1161\u11a8", 1},
                                           CountCase{"AutoLaunchMarker", "[AUTO_LAUNCH]", 13},
                                           CountCase{"IllFormedByteCountsAsOne",
                                                     "a\xff"
                                                     "b",
                                                     3}),
                         [](const auto& info) { return std::string(info.param.name); });

class UnicodeTextCapitalizedWords : public ::testing::TestWithParam<TextCase> {};

TEST_P(UnicodeTextCapitalizedWords, CapitalisesEachWhiteSpaceSeparatedWord) {
    EXPECT_EQ(UnicodeText::capitalizedWords(GetParam().input), GetParam().expected);
}

// The first letter of a word is upper-cased and the rest lower-cased, and anything before that
// letter is passed over. In 2FA the digit is skipped, F stays upper and A is lowered, which gives
// 2Fa. Upper-casing one letter may yield two, so ßtool becomes SStool with both capitals kept.
INSTANTIATE_TEST_SUITE_P(Texts, UnicodeTextCapitalizedWords,
                         ::testing::Values(TextCase{"Empty", "", ""}, TextCase{"OneWord", "cursor", "Cursor"},
                                           TextCase{"TwoWords", "my tool", "My Tool"},
                                           TextCase{"AllCaps", "GROK BUILD", "Grok Build"},
                                           TextCase{"TabsAndLineBreaksSeparate", "a\tb\nc", "A\tB\nC"},
                                           TextCase{"SpacesKept", "  two  spaces ", "  Two  Spaces "},
                                           TextCase{"NonAscii", "élan ÉCOLE", "Élan École"},
                                           TextCase{"SharpSUpperCasesToTwoLetters", "ßtool", "SStool"},
                                           // Upper case, not title case: ǆ becomes Ǆ, not ǅ.
                                           TextCase{"DigraphUpperCase", "\u01c6x", "\u01c4x"},
                                           TextCase{"ApostropheNUpperCasesToTwo", "\u0149x", "\u02bcNx"},
                                           TextCase{"CombiningMarkStaysWithItsLetter", "e\u0301COLE",
                                                    "E\u0301cole"},
                                           TextCase{"LeadingPunctuationKept", "(cursor)", "(Cursor)"},
                                           TextCase{"LeadingDigitKept", "2FA tool", "2Fa Tool"},
                                           TextCase{"FinalSigmaInContext", "ΟΔΟΣ ΟΣ", "Οδος Ος"},
                                           TextCase{"IllFormedBytesKept",
                                                    "\xff"
                                                    "ab cd",
                                                    "\xff"
                                                    "Ab Cd"}),
                         rowName);

} // namespace
} // namespace ovramac

namespace ovramac {
namespace {

// The count is the longest result allowed, in user-perceived characters, and the ellipsis uses up
// one of them.
struct ShortenCase {
    std::string_view name;
    std::string_view input;
    std::size_t count;
    std::string_view expected;
};

class UnicodeTextShortened : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(UnicodeTextShortened, KeepsWholeCharactersAndMarksTheCut) {
    EXPECT_EQ(UnicodeText::shortened(GetParam().input, GetParam().count), GetParam().expected);
}

// With a count of 5, "fix the tests" keeps four characters, "fix" and its space, then adds the
// ellipsis. Text of exactly the allowed length, such as "fix it" with 6, comes back unmarked. A
// count of 0 leaves no room even for the ellipsis, so the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnicodeTextShortened,
    ::testing::Values(ShortenCase{"ShortEnough", "fix it", 6, "fix it"}, ShortenCase{"Empty", "", 3, ""},
                      ShortenCase{"CutWithEllipsis", "fix the tests", 5, "fix \u2026"},
                      ShortenCase{"CombiningAccentStaysWhole", "cafe\u0301 bar", 5, "cafe\u0301\u2026"},
                      ShortenCase{"FlagStaysWhole", "\U0001f1e9\U0001f1ea\U0001f1eb\U0001f1f7x", 2,
                                  "\U0001f1e9\U0001f1ea\u2026"},
                      ShortenCase{"NothingLeft", "abc", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LowercasedTextOffsets, MapBackByCharacterNotByByte) {
    struct Row {
        std::string_view text;
        std::string_view after; // the offset tested is the one just after this in the lower text
        // A byte offset into the original text, not into the lower-cased one.
        std::size_t expected;
    };
    // Lower-casing changes byte lengths in both directions. İ is two bytes and lowers to three, so
    // offset 5 after "i̇x " maps back to 4. ẞ is three bytes and lowers to two, so offset 5 after
    // "ßß " maps back to 7.
    for (const Row& row : {Row{"ABC def", "abc ", 4}, Row{"İx y", "i\u0307x ", 4}, Row{"ẞẞ y", "ßß ", 7},
                           Row{"\xff"
                               "A b",
                               "\xff"
                               "a ",
                               3},
                           Row{"Straße", "straße", 7}}) {
        const LowercasedText lowered(row.text);
        EXPECT_EQ(lowered.text(), UnicodeText::lowercased(row.text));
        // The offset below only means something if the lower-cased text really begins with this
        // prefix, hence an assertion that ends the test.
        ASSERT_TRUE(lowered.text().starts_with(row.after)) << row.text;
        EXPECT_EQ(lowered.originalOffset(row.after.size()), row.expected) << row.text;
    }
    // An offset beyond the lower-cased text maps to the end of the original, here 3 bytes.
    EXPECT_EQ(LowercasedText("İx").originalOffset(99), std::string_view("İx").size());
}

TEST(UnicodeTextDropping, DropsUserPerceivedCharacters) {
    EXPECT_EQ(UnicodeText::droppingCharacters("[AUTO_LAUNCH] fix", 13), " fix");
    EXPECT_EQ(UnicodeText::droppingCharacters("e\u0301e\u0301xyz", 2), "xyz");
    // The line break pair is one character, so a count of 2 removes three bytes.
    EXPECT_EQ(UnicodeText::droppingCharacters("a\r\nb", 2), "b");
    EXPECT_EQ(UnicodeText::droppingCharacters("ab", 5), "");
    EXPECT_EQ(UnicodeText::droppingCharacters("", 1), "");
}

TEST(UnicodeTextLast, KeepsTheLastUserPerceivedCharacters) {
    EXPECT_EQ(UnicodeText::lastCharacters("fix the tests", 5), "tests");
    EXPECT_EQ(UnicodeText::lastCharacters("xe\u0301e\u0301", 2), "e\u0301e\u0301");
    EXPECT_EQ(UnicodeText::lastCharacters("a\r\nb", 2), "\r\nb");
    EXPECT_EQ(UnicodeText::lastCharacters("ab", 5), "ab");
    EXPECT_EQ(UnicodeText::lastCharacters("ab", 0), "");
}

// The bound is in bytes, but the cut falls back to the nearest character boundary at or before it.
// The result can therefore be shorter than the bound, or empty when the first character alone does
// not fit.
TEST(UnicodeTextPrefix, CutsOnlyBetweenUserPerceivedCharacters) {
    EXPECT_EQ(UnicodeText::prefixWithin("abc", 3), "abc");
    EXPECT_EQ(UnicodeText::prefixWithin("abcd", 3), "abc");
    // Three bytes would end between the carriage return and the line feed, so both are left out.
    EXPECT_EQ(UnicodeText::prefixWithin("ab\r\n", 3), "ab");
    // Two-byte characters: the bound falls inside the second one.
    EXPECT_EQ(UnicodeText::prefixWithin("\u00e9\u00e9\u00e9", 3), "\u00e9");
    // e with a combining accent is one character of three bytes.
    EXPECT_EQ(UnicodeText::prefixWithin("xe\u0301y", 3), "x");
    EXPECT_EQ(UnicodeText::prefixWithin("xe\u0301y", 4), "xe\u0301");
    EXPECT_EQ(UnicodeText::prefixWithin("\u65e5\u672c", 2), "");
}

TEST(UnicodeTextRepair, ReplacesOnlyIllFormedBytes) {
    EXPECT_EQ(UnicodeText::repairedUtf8("caf\u00e9 \u65e5"), "caf\u00e9 \u65e5");
    EXPECT_EQ(UnicodeText::repairedUtf8("a\xff b"), "a\uFFFD b");
    EXPECT_EQ(UnicodeText::repairedUtf8("\xc3"), "\uFFFD");
    // NUL is valid UTF-8 and must survive. The explicit length is needed because construction from
    // a bare literal would stop at it.
    EXPECT_EQ(UnicodeText::repairedUtf8(std::string("x\0y", 3)), std::string("x\0y", 3));
    // An encoded surrogate followed by a five-byte form, neither allowed in UTF-8. Only the
    // validity of the result is checked, not how many replacement characters appear.
    EXPECT_TRUE(UnicodeText::isValidUtf8(UnicodeText::repairedUtf8("\xed\xa0\x80\xf8\x88\x80\x80\x80")));
}

// One readable line: characters stay, controls and stray bytes show as \xNN where they stand.
TEST(UnicodeTextShownSafely, ShowsControlsAndStrayBytesAsHex) {
    // Strings rather than views of literals, so that the NUL row can give its length: 7 bytes, the
    // NUL and 5 more make 13. U+0085 is well-formed but a control, so both of its bytes are shown.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"/src/caf\u00e9 \u65e5", "/src/caf\u00e9 \u65e5"},
        {std::string("/src/t3\0/evil", 13), "/src/t3\\x00/evil"},
        {"/src/caf\xe9", "/src/caf\\xE9"},
        {"a\nb\tc\x7f", "a\\x0Ab\\x09c\\x7F"},
        {"\xc3", "\\xC3"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"\u0085", "\\xC2\\x85"},
        {"", ""}};
    for (const auto& [text, shown] : rows) {
        // A failure prints the expected form, since the input may hold control or stray bytes.
        EXPECT_EQ(UnicodeText::shownSafely(text), shown) << shown;
        EXPECT_TRUE(UnicodeText::isValidUtf8(UnicodeText::shownSafely(text))) << shown;
    }
}

TEST(UnicodeTextWords, FindsWholeWordsBetweenSpacesOrEnds) {
    struct Row {
        std::string_view text;
        std::string_view words;
        bool expected;
    };
    // Only a space or an end of the text bounds a word, so a tab does not, and the words must
    // match exactly, inner spaces included. In "restart start" the first hit lies inside a longer
    // word, so the search has to go on to the second.
    for (const Row& row :
         {Row{"start", "start", true}, Row{"restart web", "start", false},
          Row{"restart start", "start", true}, Row{"starts", "start", false},
          Row{"a spin up b", "spin up", true}, Row{"spin  up", "spin up", false},
          Row{"start\tx", "start", false}, Row{"x start", "start", true}, Row{"", "start", false}})
        EXPECT_EQ(UnicodeText::containsWords(row.text, row.words), row.expected)
            << row.text << " / " << row.words;
}

} // namespace
} // namespace ovramac
