/*
 * Checks that a shell command line survives being wrapped in an AppleScript string.
 * TerminalLauncher builds the line, MacTerminalProgram puts it into an osascript invocation, and
 * the fixture's decoder turns the literal back for comparison. The escaping and the keep-awake
 * command are also compared with fixed values.
 */
#include "ovramac/platform/mac/MacPrograms.h"
#include "ovramac/platform/mac/MacTerminalProgram.h"
#include "ovramac/platform/mac/MacToolFallbacks.h"

#include "ovramac/TerminalLauncher.h"

#include "fixtures/AppleScriptString.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

using testing::decodeAppleScriptString;

TEST(KeepAwakePrograms, AreTheSystemsOwn) {
    EXPECT_EQ(MacPrograms::keepAwake(),
              (KeepAwakeProgram{{"/usr/bin/caffeinate", {"-i", "-d"}}, StandardInput::inherited}));
}

TEST(MacTerminalProgramLine, DecodesBackToTheCommandLineByteForByte) {
    const MacTerminalProgram terminal;
    const std::string prefix = "tell application \"Terminal\" to do script \"";
    // The fourth prompt holds a backslash followed by the letter n, the fifth a real line break;
    // decoding must keep the two apart.
    for (const std::string prompt :
         {"say \"X\"", "a\\b", "\\\"", "\\n is not a line break", "line\nbreak\ttab", "it's", "$(rm -rf ~)",
          "\\\\\"\"\\", "é \u2019 日本"}) {
        const auto commandLine = TerminalLauncher::command(
            {"codex", {"id", "name", "/Users/me/dev/app \"x\" \\", "claude"}, prompt}, MacToolFallbacks());
        const auto invocation = terminal.invocation(commandLine);
        ASSERT_TRUE(invocation.has_value());
        EXPECT_EQ(invocation->program, "/usr/bin/osascript");
        ASSERT_EQ(invocation->arguments.size(), 2U);
        EXPECT_EQ(invocation->arguments[0], "-e");
        const auto& script = invocation->arguments[1];
        ASSERT_TRUE(script.starts_with(prefix) && script.ends_with("\"")) << script;
        const auto literal =
            std::string_view(script).substr(prefix.size(), script.size() - prefix.size() - 1);
        EXPECT_EQ(decodeAppleScriptString(literal), commandLine) << script;
    }
}

// For a\"b the backslash is doubled first and the quote escaped after, giving a\\\"b. The other
// way round, the backslash added for the quote would be doubled too, and the bare quote would end
// the literal early.
TEST(MacTerminalProgramLine, EscapesBackslashesBeforeQuotes) {
    EXPECT_EQ(MacTerminalProgram::appleScriptEscaped(R"(a\"b)"), R"(a\\\"b)");
    EXPECT_EQ(MacTerminalProgram::appleScriptLine("cd '/x' && codex 'say \"X\"'"),
              R"(tell application "Terminal" to do script "cd '/x' && codex 'say \"X\"'")");
}

} // namespace
} // namespace ovramac
