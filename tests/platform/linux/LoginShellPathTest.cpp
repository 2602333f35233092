/*
 * Checks how the PATH of a user's login shell is read as a list of folders. fromOutput() splits
 * the text between two markers and is tested on made-up output, while read() starts a real shell
 * whose start-up files extend PATH. No usable answer, whether from missing markers, a hanging
 * shell or one that cannot start, gives an empty list.
 */
#include "ovramac/platform/linux/LoginShellPath.h"

#include "fixtures/ShellHome.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using Folders = std::vector<std::string>;

const std::string begin = "\n-- ovramac PATH begins --\n";
const std::string end = "\n-- ovramac PATH ends --\n";

struct OutputCase {
    std::string label;
    std::string output;
    Folders expected;
    // GoogleTest finds this by argument-dependent lookup and prints the label in place of the
    // whole case.
    friend void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.label; }
};

class PathFromOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PathFromOutput, TakesOnlyWhatStandsBetweenTheMarkers) {
    EXPECT_EQ(LoginShellPath::fromOutput(GetParam().output), GetParam().expected);
}

// Empty entries are dropped: ":/a::/b:" splits into "", "/a", "", "/b" and "", which leaves two
// folders. Relative entries are kept as they stand. Of two complete answers the later one counts,
// so "/old" is ignored.
INSTANTIATE_TEST_SUITE_P(
    Outputs, PathFromOutput,
    ::testing::Values(
        OutputCase{"plain", begin + "/a/bin:/usr/bin" + end, {"/a/bin", "/usr/bin"}},
        OutputCase{"noiseAround", "Welcome!\n/not:/this" + begin + "/a:/b" + end + "bye\n", {"/a", "/b"}},
        OutputCase{"emptyEntries", begin + ":/a::/b:" + end, {"/a", "/b"}},
        OutputCase{"relativeKept", begin + "bin:/a" + end, {"bin", "/a"}},
        OutputCase{"noEnd", begin + "/a:/b\n", {}}, OutputCase{"nothing", "", {}},
        OutputCase{"lastAnswerCounts", begin + "/old" + end + begin + "/new" + end, {"/new"}}),
    [](const auto& info) { return info.param.label; });

// A real shell in a home with start-up files of its own.
class LoginShellPathRead : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (::access(GetParam().c_str(), X_OK) != 0) GTEST_SKIP() << GetParam() << " is not installed";
    }
    Folders read(std::chrono::milliseconds bound = 20s) {
        return LoginShellPath::read(LoginShellCommand(GetParam()), bound);
    }
    // Looks for this one folder only, because the rest of PATH depends on the machine.
    bool hasAgents(const Folders& folders) const {
        return std::find(folders.begin(), folders.end(), home.agents()) != folders.end();
    }
    // Adds the same line to the start-up file of every shell under test.
    void everyStartUpFile(const std::string& line) {
        // Fish's file is included, so the line must mean the same in fish as in the POSIX shells.
        for (const auto* file : {".bashrc", ".zshrc", ".profile", ".config/fish/config.fish"})
            home.append(file, line);
    }
    testing::ShellHome home;
};

TEST_P(LoginShellPathRead, SeesWhatTheStartUpFilesPutOnPath) {
    const auto folders = read();
    EXPECT_TRUE(hasAgents(folders)) << ::testing::PrintToString(folders);
}

TEST_P(LoginShellPathRead, IgnoresWhatStartUpFilesPrint) {
    // The greeting is shaped like a PATH, with slashes and colons, so taking it for the answer
    // would lose the agents' folder.
    everyStartUpFile("echo 'Welcome: /not/a/path:/x'\nprintf 'no line end'\n");
    EXPECT_TRUE(hasAgents(read()));
}

TEST_P(LoginShellPathRead, AShellThatHangsGivesNothingWithinTheBound) {
    everyStartUpFile(home.hangingLine());
    const auto started = std::chrono::steady_clock::now();
    // An empty list alone would not show that the bound was kept, so the elapsed time is checked
    // as well.
    EXPECT_TRUE(read(500ms).empty());
    // The bound, plus what a loaded machine takes to kill and reap.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// The test name is what follows the last slash, so "/usr/bin/zsh" runs as "zsh".
INSTANTIATE_TEST_SUITE_P(Shells, LoginShellPathRead,
                         ::testing::Values("/bin/bash", "/usr/bin/zsh", "/usr/bin/fish", "/bin/dash"),
                         [](const auto& info) { return info.param.substr(info.param.rfind('/') + 1); });

// The failed start shows up as an empty list, not as an exception.
TEST(LoginShellPath, AShellThatCannotStartGivesNothing) {
    EXPECT_TRUE(LoginShellPath::read(LoginShellCommand("/nonexistent/bash")).empty());
}

} // namespace
} // namespace ovramac
