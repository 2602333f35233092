/*
 * Checks how running agents are found from process names, starting with plain text and ending at
 * the real process table. The first cases feed listing text straight to the parser. The next tests
 * put a recording runner below the ps listing, so its output and failures can be set without
 * starting ps. RealListing then looks for a live child through both listings, and ProcTree builds
 * a small process file system to show what is read from it and when ps is asked instead.
 */
#include "ovramac/LocalAgentDetector.h"

#include "Printers.h"

#include "ovramac/platform/PosixProcessRunner.h"
#include "ovramac/platform/ProcProcessListing.h"
#include "ovramac/platform/PsProcessListing.h"

#include "ProcessTable.h"
#include "RecordingProcessRunner.h"
#include "TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace ovramac {

namespace {

using Tool = SupportedAgentTool;
using Tools = std::vector<Tool>;

// One listing text, a name per line, and the tools it must give, in the order they must come.
struct ListingCase {
    std::string_view listing;
    Tools expected;
};

class ParseActiveTools : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ParseActiveTools, MatchesWholeLastComponentsCaseFree) {
    EXPECT_EQ(LocalAgentDetector::parseActiveTools(GetParam().listing), GetParam().expected)
        << GetParam().listing;
}

// The cases fix the edges of a match. Three lines of codex, one of them with a path, give one
// entry; claude-bridge gives none, because a part of a name is not enough; a slash at the end of
// /usr/bin/codex/ does not hide the name; and the Unicode space and line separator around gemini
// count as blanks.
INSTANTIATE_TEST_SUITE_P(
    Listings, ParseActiveTools,
    ::testing::Values(ListingCase{"", {}}, ListingCase{"\n\n", {}},
                      ListingCase{"/usr/local/bin/claude\ncodex\n", {Tool::claude, Tool::codex}},
                      ListingCase{"  /opt/homebrew/bin/Gemini  \n", {Tool::gemini}},
                      ListingCase{"opencode\r\nlaunchd\r\n", {Tool::opencode}},
                      ListingCase{"codex\ncodex\n/x/codex\n", {Tool::codex}},
                      ListingCase{"/Applications/Grok Build.app/Contents/MacOS/Grok Build\n", {}},
                      ListingCase{"agent\ncursor-agent\n", {Tool::grokBuild}},
                      ListingCase{"/Applications/Cursor.app/Contents/MacOS/Cursor\n", {Tool::grokBuild}},
                      ListingCase{"agy\n", {Tool::antigravity}}, ListingCase{"Claude\n", {Tool::claude}},
                      ListingCase{"claude-bridge\nnode\n", {}},
                      ListingCase{"/usr/bin/codex/\n", {Tool::codex}},
                      ListingCase{"\u2003gemini\u2028\nzsh", {Tool::gemini}},
                      // Catalog order, not listing order.
                      ListingCase{"opencode\ngemini\nagy\nclaude\n",
                                  {Tool::claude, Tool::antigravity, Tool::gemini, Tool::opencode}}));

TEST(DetectActiveTools, AsksPsForEveryCommandNameOnly) {
    testing::RecordingProcessRunner processes;
    PsProcessListing listing(processes);
    // Set after the listing was built: it holds the runner and asks it when names are wanted, so
    // this output is the one it sees.
    processes.output = "launchd\n/usr/local/bin/codex\n";
    EXPECT_EQ(LocalAgentDetector::detectActiveTools(listing), Tools{Tool::codex});
    ASSERT_EQ(processes.started.size(), 1U);
    // The equals sign with nothing behind it makes ps leave out the header, which would otherwise
    // read as one more process name.
    EXPECT_EQ(processes.started[0], (ProgramLine{"/bin/ps", {"-eo", "comm="}}));
}

TEST(DetectActiveTools, GivesNothingWhenPsFailsOrSpeaksNoUtf8) {
    testing::RecordingProcessRunner processes;
    PsProcessListing listing(processes);
    processes.output = std::nullopt;
    EXPECT_TRUE(LocalAgentDetector::detectActiveTools(listing).empty());
    // The bytes ff and fe occur nowhere in valid UTF-8. They spoil the whole output, so the good
    // codex line before them does not count either.
    processes.output = "codex\n\xff\xfe\n";
    EXPECT_TRUE(LocalAgentDetector::detectActiveTools(listing).empty());
}

// Both listings the app uses, on the real process table.
class RealListing : public ::testing::TestWithParam<bool> {
protected:
    // The cast gives both branches the base type; two different listing classes have no common
    // type of their own for the conditional.
    ProcessListing& listing() { return GetParam() ? static_cast<ProcessListing&>(proc) : ps; }
    // A sleeping process whose executable has this name.
    std::unique_ptr<ChildProcess> startNamed(const std::string& name) {
        // The copy carries the wanted name because the system names a process after the file it
        // executes. It sleeps for 30 seconds, so one that is left running still ends by itself.
        const auto path = dir / name;
        std::filesystem::copy_file("/bin/sleep", path);
        return processes.startOwned({path, {"30"}}, StandardInput::inherited);
    }
    testing::TempDir dir;
    PosixProcessRunner processes;
    // Both listings refer to the runner, so it has to be declared before them and is destroyed
    // after them.
    PsProcessListing ps{processes};
    ProcProcessListing proc{processes};
};

INSTANTIATE_TEST_SUITE_P(PsAndProc, RealListing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "proc" : "ps"; });

TEST_P(RealListing, SeesARealProcessNamedLikeAnAgent) {
    const auto child = startNamed("codex");
    ASSERT_NE(child, nullptr);
    // Asked repeatedly, since the first look at the process table may come before the child shows
    // up under its new name.
    EXPECT_TRUE(testing::eventually([&] {
        const auto active = LocalAgentDetector::detectActiveTools(listing());
        return std::find(active.begin(), active.end(), Tool::codex) != active.end();
    }));
    child->terminate();
    EXPECT_TRUE(testing::eventually([&] { return !child->isRunning(); }));
}

// The names as ps prints them: cut to 15 bytes, one per process.
TEST_P(RealListing, NamesLongExecutablesAsPsDoes) {
    const auto child = startNamed("a-rather-long-agent-name");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(testing::eventually([&] {
        const auto names = listing().commandNames();
        // The first 15 bytes of a-rather-long-agent-name are a-rather-long-a. The line breaks on
        // both sides make sure that the name is cut there and stands alone on its line.
        return names && names->find("\na-rather-long-a\n") != std::string::npos;
    }));
    child->terminate();
}

// A made-up process file system, to show what is read from it and when ps takes over.
class ProcTree : public ::testing::Test {
protected:
    void process(const std::string& pid, const std::optional<std::string>& comm) {
        std::filesystem::create_directories(root / pid);
        // Without a name the directory stays empty, like a process whose entry can no longer be
        // read.
        if (comm) std::ofstream(root / (pid + "/comm")) << *comm;
    }
    testing::TempDir root;
    testing::RecordingProcessRunner processes;
    ProcProcessListing listing{processes, root.path()};
};

TEST_F(ProcTree, ListsTheNameOfEveryProcessAndNothingElse) {
    process("1", "systemd\n");
    process("42", "codex\n");
    process("43", std::nullopt);        // ended while the list was read
    process("self", "not-a-process\n"); // only numbered entries are processes
    process("7x", "not-a-process\n");
    // The inner line break and the escape byte each become a question mark, giving evil?claude?,
    // while the last line break merely ends the name. Kept as it is, the text would add a line
    // claude and report an agent that is not running.
    process("44", std::string("evil\nclaude\x1b\n")); // a name cannot pass for two lines
    const auto names = listing.commandNames();
    ASSERT_TRUE(names);
    std::vector<std::string> lines;
    std::istringstream in(*names);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Directory entries come in no fixed order, so the lines are sorted before they are compared.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"codex", "evil?claude?", "systemd"}));
    // As long as the tree yields names, ps is not started at all.
    EXPECT_TRUE(processes.started.empty());
    EXPECT_EQ(LocalAgentDetector::detectActiveTools(listing), Tools{Tool::codex});
}

TEST_F(ProcTree, FallsBackToPsWhenThereIsNoProcessFileSystem) {
    processes.output = "launchd\ncodex\n";
    // Two ways to have no process file system: a path that does not exist, and a directory that
    // exists but holds no numbered entry.
    for (const auto& missing : {std::string("/nonexistent-proc"), root.path()}) {
        // Both rounds share the runner, so its record is emptied to let the count of one below
        // hold for this round alone.
        processes.started.clear();
        ProcProcessListing fallback(processes, missing);
        EXPECT_EQ(fallback.commandNames(), processes.output) << missing;
        ASSERT_EQ(processes.started.size(), 1U);
        EXPECT_EQ(processes.started[0], (ProgramLine{"/bin/ps", {"-eo", "comm="}}));
    }
}

} // namespace
} // namespace ovramac
