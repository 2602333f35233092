#include "ovramac/PaneText.h"
#include "ovramac/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>

namespace ovramac {
namespace {

using namespace std::string_view_literals;

struct PaneCase {
    std::string_view name;
    std::string_view shown;
    std::size_t characters;
    std::string_view expected;
};

class PaneLastLines : public ::testing::TestWithParam<PaneCase> {};

TEST_P(PaneLastLines, AreTheTextAPersonSeesAtTheEnd) {
    const auto& c = GetParam();
    EXPECT_EQ(PaneText::lastLines(c.shown, c.characters), c.expected) << UnicodeText::shownSafely(c.shown);
}

constexpr std::size_t plenty = PaneText::spokenCharacters;

INSTANTIATE_TEST_SUITE_P(
    Panes, PaneLastLines,
    ::testing::Values(
        PaneCase{"Empty", "", plenty, ""}, PaneCase{"BlankLinesOnly", "\n   \n\t\n\r\n", plenty, ""},
        PaneCase{"Lines", "one\ntwo\n", plenty, "one / two"},
        PaneCase{"BlankLinesSkipped", "one\n\n   \ntwo\n\n\n", plenty, "one / two"},
        // A captured pane pads each line with blanks to its width.
        PaneCase{"LinesTrimmed", "   padded line          \n", plenty, "padded line"},
        PaneCase{"CrLf", "one\r\ntwo\r\n", plenty, "one / two"},
        PaneCase{"Colours", "\x1b[1;31mError\x1b[0m: failed\x1b[K", plenty, "Error: failed"},
        PaneCase{"TrueColour", "\x1b[38;2;255;100;0mwarm\x1b[m", plenty, "warm"},
        PaneCase{"CursorAndPrivateModes", "\x1b[?25l\x1b[2J\x1b[Hready\x1b[?25h", plenty, "ready"},
        PaneCase{"TitleEndedByBell", "\x1b]0;my title\x07prompt> ", plenty, "prompt>"},
        PaneCase{"TitleEndedByStringTerminator", "\x1b]2;title\x1b\\done", plenty, "done"},
        PaneCase{"Hyperlink", "see \x1b]8;;https://x.example/\x1b\\the docs\x1b]8;;\x1b\\ now", plenty,
                 "see the docs now"},
        PaneCase{"DeviceControlString", "\x1bPq#0;2;0;0;0\x1b\\after", plenty, "after"},
        PaneCase{"CharacterSetAndKeypadModes", "\x1b(B\x1b=abc\x1b>", plenty, "abc"},
        PaneCase{"TitleCutByLineBreak", "\x1b]0;half a title\nnext", plenty, "next"},
        PaneCase{"UnterminatedTitle", "ok\n\x1b]0;never ends", plenty, "ok"},
        // A sequence cut short by a line break leaves the break, and what follows it, in place.
        PaneCase{"SequenceCutByLineBreak", "first\x1b[31\nnext", plenty, "first / next"},
        PaneCase{"EscapeAtTheEnd", "done\x1b", plenty, "done"},
        PaneCase{"OtherControls",
                 "a\x07"
                 "b\x08"
                 "c\x7f\x00"
                 "d\x1b"sv,
                 plenty, "abcd"},
        PaneCase{"TabReadsAsSpace", "name\tvalue", plenty, "name value"},
        PaneCase{"C1Controls", "a\u0085b\u009bc", plenty, "abc"},
        PaneCase{"IllFormedBytesRepaired", "caf\xc3 ok \xff", plenty, "caf\ufffd ok \ufffd"},
        PaneCase{"NonAsciiKept", "\x1b[32m\u276f\x1b[39m Gr\u00f6\u00dfe pr\u00fcfen? (y/n)   \n\n", plenty,
                 "\u276f Gr\u00f6\u00dfe pr\u00fcfen? (y/n)"},
        PaneCase{"ExactFit", "aaaa\nbbbb", 11, "aaaa / bbbb"},
        PaneCase{"CutStartMarked", "first line\nsecond line", 10, "\u2026cond line"},
        PaneCase{"CutKeepsWholeLinesAtTheEnd", "old\nolder\nnewest", 12, "\u2026er / newest"},
        // A cut that falls inside " / " starts at the next line.
        PaneCase{"CutBeforeTheSeparator", "aaaa\nbbbb", 8, "\u2026bbbb"},
        PaneCase{"CutInsideTheSeparator", "aaaa\nbbbb", 7, "\u2026bbbb"},
        PaneCase{"CutAfterTheSeparatorSpace", "aaaa\nbbbb", 6, "\u2026bbbb"},
        PaneCase{"CutJustBeforeTheSeparator", "aaaa\nbbbb", 9, "\u2026a / bbbb"},
        PaneCase{"CharactersNotBytes", "\u00e9\u00e9\u00e9\u00e9\u00e9", 5, "\u00e9\u00e9\u00e9\u00e9\u00e9"},
        PaneCase{"CombiningMarkStaysWithItsLetter", "abce\u0301", 2, "\u2026e\u0301"},
        PaneCase{"FamilyEmojiIsOneCharacter", "ab\U0001F468\u200d\U0001F469\u200d\U0001F467c", 3,
                 "\u2026\U0001F468\u200d\U0001F469\u200d\U0001F467c"},
        PaneCase{"FlagsAreNotSplit", "x\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 2,
                 "\u2026\U0001F1E9\U0001F1EA"},
        PaneCase{"NoCharacters", "anything", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct MarkdownCase {
    std::string_view name;
    std::string_view written;
    std::string_view heard;
};

class AgentMessage : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(AgentMessage, IsHeardWithoutItsMarkdown) {
    const auto& c = GetParam();
    EXPECT_EQ(PaneText::oneLine(PaneText::withoutMarkdown(c.written), plenty), c.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, AgentMessage,
    ::testing::Values(MarkdownCase{"Plain", "All tests pass.", "All tests pass."},
                      MarkdownCase{"Emphasis", "**Done.** The *only* change is __here__.",
                                   "Done. The only change is here."},
                      MarkdownCase{"Code", "Ran `npm test` in ```sh\nweb\n```", "Ran npm test in sh web"},
                      MarkdownCase{"HeadingsListsQuotes",
                                   "## Summary\n- fixed a\n* fixed b\n> noted\n  + nested",
                                   "Summary fixed a fixed b noted nested"},
                      MarkdownCase{"WordsKeepTheirMarks",
                                   "snake_case stays, 2 * 3 = 6, -5 degrees, #42 and C#",
                                   "snake_case stays, 2 * 3 = 6, -5 degrees, #42 and C#"},
                      MarkdownCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaneLastLines, KeepTheEndOfALongScrollBackWithinTheSpokenLength) {
    std::string shown;
    for (int line = 0; line < 2000; ++line)
        shown += "\x1b[2mline " + std::to_string(line) + "\x1b[0m with some output on it\r\n";
    shown += "Do you want to continue? (y/n)\n\n";

    const auto said = PaneText::lastLines(shown);

    EXPECT_EQ(UnicodeText::characterCount(said), PaneText::spokenCharacters);
    EXPECT_TRUE(said.starts_with("\u2026")) << said;
    EXPECT_TRUE(said.ends_with("line 1999 with some output on it / Do you want to continue? (y/n)")) << said;
    EXPECT_FALSE(UnicodeText::contains(said, "\x1b")) << said;
}

TEST(PaneLastLines, CutOneOverlongLineAtAWholeCharacter) {
    std::string shown;
    for (int i = 0; i < 400; ++i)
        shown += "e\u0301";

    const auto said = PaneText::lastLines(shown);

    EXPECT_EQ(UnicodeText::characterCount(said), PaneText::spokenCharacters);
    EXPECT_TRUE(said.starts_with("\u2026e\u0301")) << said;
}

} // namespace
} // namespace ovramac
