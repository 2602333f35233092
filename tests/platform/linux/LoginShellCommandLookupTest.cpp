/*
 * Checks how a login shell is asked which of several command names it knows. The answer stands
 * between two markers in the shell's output: fromOutput() is tested on made-up text, and
 * firstKnown() on real shells whose start-up files decide what can be found. The real-shell tests
 * run once per shell and are skipped where that shell is not installed.
 */
#include "ovramac/platform/linux/LoginShellCommandLookup.h"

#include "fixtures/ShellHome.h"

#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;

// The line breaks belong to the markers, so a marker still starts a line of its own after output
// that lacks a line end.
const std::string begin = "\n-- ovramac command begins --\n";
const std::string end = "\n-- ovramac command ends --\n";

// When no name is known, the two markers share one line break, which is why that case cuts the
// last character off the opening marker.
TEST(CommandFromOutput, TakesOnlyWhatStandsBetweenTheMarkers) {
    EXPECT_EQ(LoginShellCommandLookup::fromOutput(begin + "claude" + end), "claude");
    EXPECT_EQ(LoginShellCommandLookup::fromOutput("Welcome!\nagent" + begin + "codex" + end + "bye"),
              "codex");
    // Known to none: nothing between the markers.
    EXPECT_EQ(LoginShellCommandLookup::fromOutput(begin.substr(0, begin.size() - 1) + end), std::nullopt);
    // Output that stops before the closing marker gives no answer, even though a whole name can be
    // read in it.
    EXPECT_EQ(LoginShellCommandLookup::fromOutput(begin + "claude\n"), std::nullopt);
    EXPECT_EQ(LoginShellCommandLookup::fromOutput(""), std::nullopt);
}

// A real shell in a home whose start-up files put the stub claude on PATH.
class ShellLookup : public ::testing::TestWithParam<std::string> {
protected:
    // A skip in SetUp also keeps the test body from running.
    void SetUp() override {
        if (::access(GetParam().c_str(), X_OK) != 0) GTEST_SKIP() << GetParam() << " is not installed";
    }
    std::optional<std::string> firstKnown(std::vector<std::string_view> names,
                                          std::chrono::milliseconds bound = 20s) const {
        return LoginShellCommandLookup(LoginShellCommand(GetParam()), bound).firstKnown(names);
    }
    bool posix() const { return !GetParam().ends_with("/fish"); }
    // What the shell's own start-up file defines (fish runs the question in sh, with fish's PATH).
    void define(const std::string& posixLines) {
        // The shells read different files, so each file gets the same lines. A shell that reads
        // two of them runs the lines twice, so they must bear repeating.
        for (const auto* file : {".bashrc", ".zshrc", ".profile"})
            home.append(file, posixLines);
    }
    // GoogleTest builds a new fixture for each test, so lines added in one test do not reach the
    // next.
    testing::ShellHome home;
};

TEST_P(ShellLookup, FindsWhatTheStartUpFilesPutOnPathAndNothingElse) {
    EXPECT_EQ(firstKnown({"claude"}), "claude");
    EXPECT_EQ(firstKnown({"ovramac-no-such-tool", "claude"}), "claude");
    EXPECT_EQ(firstKnown({"ovramac-no-such-tool"}), std::nullopt);
    EXPECT_EQ(firstKnown({}), std::nullopt);
}

TEST_P(ShellLookup, FindsAliasesAndFunctionsOfTheStartUpFiles) {
    if (!posix()) GTEST_SKIP() << "fish's own aliases are not sh's";
    // Neither name is a file on PATH, so a search of the PATH folders alone would miss both.
    define("alias opencode='claude run'\ncursor() { claude \"$@\"; }\n");
    EXPECT_EQ(firstKnown({"opencode"}), "opencode");
    // In the order asked, the first the shell knows.
    EXPECT_EQ(firstKnown({"agent", "cursor-agent", "cursor"}), "cursor");
}

TEST_P(ShellLookup, IgnoresWhatStartUpFilesPrint) {
    // The greeting holds a name that is asked for, and the printf leaves text right in front of
    // the opening marker.
    define("echo 'Welcome: claude'\nprintf 'no line end'\n");
    home.append(".config/fish/config.fish", "echo 'Welcome: claude'\n");
    EXPECT_EQ(firstKnown({"ovramac-no-such-tool"}), std::nullopt);
    EXPECT_EQ(firstKnown({"claude"}), "claude");
}

TEST_P(ShellLookup, AShellThatHangsKnowsNothingWithinTheBound) {
    define(home.hangingLine());
    home.append(".config/fish/config.fish", home.hangingLine());
    const auto started = std::chrono::steady_clock::now();
    // The short bound replaces the default of 20 seconds; if it were ignored, the time check below
    // would fail.
    EXPECT_EQ(firstKnown({"claude"}, 500ms), std::nullopt);
    // The bound, plus what a loaded machine takes to kill and reap.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellLookup,
                         ::testing::Values("/bin/bash", "/usr/bin/zsh", "/usr/bin/fish", "/bin/dash"),
                         [](const auto& info) { return info.param.substr(info.param.rfind('/') + 1); });

TEST(ShellLookup, AShellThatCannotStartKnowsNothing) {
    // Asks for a name that practically every system knows, so the empty result comes from the
    // shell that cannot start and not from the name.
    const std::array<std::string_view, 1> names{"sh"};
    EXPECT_EQ(LoginShellCommandLookup(LoginShellCommand("/nonexistent/bash")).firstKnown(names),
              std::nullopt);
}

} // namespace
} // namespace ovramac
