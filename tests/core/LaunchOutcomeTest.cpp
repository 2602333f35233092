#include "ovramac/core.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

using Kind = LaunchOutcome::Kind;

// The default tool is opencode on purpose: cases whose tool text names no known tool must still
// say Claude Code, so the fallback is not the project's default.
const ApprovedProject web{"1", "web", "/srv/web", "opencode"};

// One outcome and the words each surface gives it: the phone's, and this computer's (the panel,
// the notification and the command line share one).
struct RenderingCase {
    std::string_view name;
    LaunchOutcome outcome;
    std::string_view phone;
    std::string_view local;
};

// GoogleTest finds this overload through the namespace of RenderingCase and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const RenderingCase& c, std::ostream* out) {
    *out << c.name;
}

class LaunchOutcomeRendering : public ::testing::TestWithParam<RenderingCase> {};

// The tool name in the sentences is the one that starts: "claude; touch x" and "Codex" both read
// as Claude Code, since an id has to match exactly.
TEST_P(LaunchOutcomeRendering, SaysTheSameThingOnEverySurface) {
    const auto& c = GetParam();
    EXPECT_EQ(PhoneDialogue::spokenFor(c.outcome), c.phone);
    EXPECT_EQ(c.outcome.localSentence(), c.local);
    EXPECT_EQ(static_cast<bool>(c.outcome), c.outcome.kind == Kind::started);
}

INSTANTIATE_TEST_SUITE_P(
    EachOutcome, LaunchOutcomeRendering,
    ::testing::Values(
        RenderingCase{"Started",
                      {Kind::started, {"opencode", web, std::nullopt}, {}},
                      "Started OpenCode in web on your Mac.",
                      "Started OpenCode in web"},
        RenderingCase{"StartedWithAToolThatNamesNone",
                      {Kind::started, {"claude; touch x", web, "go"}, {}},
                      "Started Claude Code in web on your Mac.",
                      "Started Claude Code in web"},
        RenderingCase{"FolderGone",
                      {Kind::folderGone, {"opencode", web, std::nullopt}, {}},
                      "Couldn\u2019t open web on your Mac. Check that the folder still exists.",
                      "Couldn\u2019t open web. Check that the folder still exists."},
        RenderingCase{"ToolMissing",
                      {Kind::toolMissing, {"opencode", web, std::nullopt}, {}},
                      "OpenCode isn\u2019t installed on your Mac.",
                      "OpenCode isn\u2019t installed on this computer."},
        RenderingCase{"ToolMissingForTextThatNamesNone",
                      {Kind::toolMissing, {"Codex", web, std::nullopt}, {}},
                      "Claude Code isn\u2019t installed on your Mac.",
                      "Claude Code isn\u2019t installed on this computer."},
        RenderingCase{
            "TerminalFailed",
            {Kind::terminalFailed, {"opencode", web, std::nullopt}, "no terminal emulator is installed"},
            "Couldn\u2019t start a terminal on your Mac: no terminal emulator is installed.",
            "Couldn\u2019t start a terminal on this computer: no terminal emulator is installed."},
        RenderingCase{
            "TmuxRefused",
            {Kind::tmuxRefused, {"opencode", web, std::nullopt}, "error connecting to /x (Not a directory)"},
            "Couldn\u2019t start tmux on your Mac: error connecting to /x (Not a directory).",
            "Couldn\u2019t start tmux on this computer: error connecting to /x (Not a directory)."},
        // Where a window was looked for and none could open, this computer says where the agent is.
        RenderingCase{"StartedInTmuxForWantOfATerminal",
                      {.kind = Kind::started,
                       .request = {"claude", web, std::nullopt},
                       .reason = {},
                       .windowId = "@3",
                       .inTmuxBecause = "no terminal emulator is installed"},
                      "Started Claude Code in web on your Mac.",
                      "Started Claude Code in web in tmux: no terminal emulator is installed."},
        // A program that is not there is said to be missing, never in the system's words.
        RenderingCase{"TmuxMissing",
                      {.kind = Kind::tmuxRefused,
                       .request = {"opencode", web, std::nullopt},
                       .reason = "/usr/bin/tmux: No such file or directory",
                       .missingProgram = "tmux"},
                      "tmux isn\u2019t installed on your Mac.",
                      "tmux isn\u2019t installed on this computer."},
        RenderingCase{"TerminalMissing",
                      {.kind = Kind::terminalFailed,
                       .request = {"opencode", web, std::nullopt},
                       .reason = "No such file or directory",
                       .missingProgram = "xterm"},
                      "xterm isn\u2019t installed on your Mac.",
                      "xterm isn\u2019t installed on this computer."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovramac
