#include "ovramac/platform/linux/ProcProcessListing.h"

#include "fixtures/Printers.h"

#include "ovramac/LocalAgentDetector.h"
#include "ovramac/platform/linux/BoundedRun.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"
#include "ovramac/platform/posix/PsProcessListing.h"

#include "fakes/RecordingProcessRunner.h"
#include "fixtures/ProcessTable.h"
#include "fixtures/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ovramac {

namespace {

using Tool = SupportedAgentTool;
using Tools = std::vector<Tool>;

// Both listings the app uses, on the real process table.
class RealListing : public ::testing::TestWithParam<bool> {
protected:
    ProcessListing& listing() { return GetParam() ? static_cast<ProcessListing&>(proc) : ps; }
    // A sleeping process whose executable has this name.
    std::unique_ptr<ChildProcess> startNamed(const std::string& name) {
        const auto path = dir / name;
        std::filesystem::copy_file("/bin/sleep", path);
        return processes.startOwned({path, {"30"}}, StandardInput::inherited);
    }
    testing::TempDir dir;
    PosixProcessRunner processes;
    // ps as the /proc listing falls back to it: this user's processes only.
    PsProcessListing ps{processes, ::getuid()};
    ProcProcessListing proc{processes};
};

INSTANTIATE_TEST_SUITE_P(PsAndProc, RealListing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "proc" : "ps"; });

TEST_P(RealListing, SeesARealProcessNamedLikeAnAgent) {
    const auto child = startNamed("codex");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(testing::eventually([&] {
        const auto active = LocalAgentDetector::detectActiveTools(listing());
        return std::find(active.begin(), active.end(), Tool::codex) != active.end();
    }));
    child->terminate();
    EXPECT_TRUE(testing::eventually([&] { return !child->isRunning(); }));
}

// The system's unprivileged user, for processes of another user than the test's.
constexpr uid_t nobody = 65534;

// The lines of a listing of names.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A name no other process has, short enough that ps shows it whole (15 bytes).
std::string uniqueName(const std::string& prefix) {
    std::random_device random;
    return prefix + std::to_string(random() % 1000000);
}

// One listing looked at again and again, as the app's loop does, sees a process become another
// program in place and then end, while it keeps no more files open than its bound.
TEST(ProcListingLookedAgain, SeesAnExecInPlaceAndTheEndOfTheProcess) {
    testing::TempDir dir;
    PosixProcessRunner processes;
    ProcProcessListing listing(processes);
    // Names no other test's process has, as these may run side by side.
    const auto waiter = uniqueName("waiter-");
    const auto agent = uniqueName("agent-");
    std::filesystem::copy_file("/bin/sh", dir / waiter);
    std::filesystem::copy_file("/bin/sleep", dir / agent);
    // The waiter becomes the agent once a line comes through the FIFO.
    const auto go = dir / "go";
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    const auto child = processes.startOwned(
        {dir / waiter, {"-c", "read line < '" + go + "'; exec '" + dir / agent + "' 30"}},
        StandardInput::inherited);
    ASSERT_NE(child, nullptr);
    const auto listed = [&](const std::string& name) {
        const auto names = listing.commandNames();
        const auto lines = names ? linesOf(*names) : std::vector<std::string>{};
        return std::find(lines.begin(), lines.end(), name) != lines.end();
    };
    ASSERT_TRUE(testing::eventually([&] { return listed(waiter); }));
    EXPECT_FALSE(listed(agent));
    EXPECT_GT(listing.keptFiles(), 0u);
    // Opening the FIFO waits for the waiter, which is running, to open its end.
    std::ofstream(go) << "go\n";
    ASSERT_TRUE(testing::eventually([&] { return listed(agent) && !listed(waiter); }));
    child->terminate();
    ASSERT_TRUE(testing::eventually([&] { return !child->isRunning(); }));
    EXPECT_TRUE(testing::eventually([&] { return !listed(agent); }));
    EXPECT_LE(listing.keptFiles(), ProcProcessListing::maximumKeptFiles);
}

// Another user's process is none of this user's agents: each listing leaves it out and keeps this
// user's own, both running the same executable.
TEST_P(RealListing, LeavesOutAnotherUsersProcesses) {
    if (::getuid() != 0) GTEST_SKIP() << "only root can start a process as another user here";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
    // The other user must reach the executable, in a folder of its own.
    ::chmod(dir.path().c_str(), 0755);
    const auto theirs = uniqueName("theirs-");
    const auto ours = uniqueName("ours-");
    std::filesystem::copy_file("/bin/sleep", dir / theirs);
    std::filesystem::copy_file("/bin/sleep", dir / ours);
    ::chmod((dir / theirs).c_str(), 0755);
    const std::string user = std::to_string(nobody);
    const auto other = processes.startOwned(
        {"/usr/bin/setpriv", {"--reuid=" + user, "--regid=" + user, "--clear-groups", dir / theirs, "30"}},
        StandardInput::inherited);
    const auto own = processes.startOwned({dir / ours, {"30"}}, StandardInput::inherited);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(own, nullptr);
    // Both have become what they run, the other one as the other user.
    ASSERT_TRUE(testing::eventually([&] {
        bool seenTheirs = false, seenOurs = false;
        for (const auto& p : testing::processTable()) {
            struct stat info {};
            const auto folder = "/proc/" + std::to_string(p.pid);
            if (::stat(folder.c_str(), &info) != 0) continue;
            seenTheirs = seenTheirs || (p.name == theirs && info.st_uid == nobody);
            seenOurs = seenOurs || p.name == ours;
        }
        return seenTheirs && seenOurs;
    })) << "the other user's process did not start";

    const auto names = listing().commandNames();
    ASSERT_TRUE(names);
    const auto lines = linesOf(*names);
    EXPECT_NE(std::find(lines.begin(), lines.end(), ours), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), theirs), lines.end());
    const auto listed = listing().processes([](std::string_view) { return true; });
    ASSERT_TRUE(listed);
    for (const auto& process : *listed)
        EXPECT_NE(process.commandName, theirs);
    other->terminate();
    own->terminate();
}

// An agent started below a project folder is seen working there, and not in the sibling folder
// whose name starts the same way.
TEST(RealActivity, SeesAnAgentWorkingInsideAProjectFolder) {
    testing::TempDir dir;
    const auto base = std::filesystem::canonical(dir.path());
    std::filesystem::create_directories(base / "web/src");
    std::filesystem::create_directories(base / "website");
    std::filesystem::copy_file("/bin/sleep", base / "claude");
    PosixProcessRunner processes;
    ProcProcessListing listing(processes);
    const auto web = (base / "web").string();
    const auto website = (base / "website").string();

    const auto child = processes.startOwned(
        {"/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" 30", "sh", base / "web/src", base / "claude"}},
        StandardInput::inherited);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(testing::eventually(
        [&] { return LocalAgentDetector::detectActivity(listing).toolsIn(web) == Tools{Tool::claude}; }));
    const auto activity = LocalAgentDetector::detectActivity(listing);
    EXPECT_EQ(activity.toolsIn(website), Tools{});
    const auto active = activity.activeTools();
    EXPECT_NE(std::find(active.begin(), active.end(), Tool::claude), active.end());

    child->terminate();
    EXPECT_TRUE(testing::eventually(
        [&] { return LocalAgentDetector::detectActivity(listing).toolsIn(web).empty(); }));
}

// The names as ps prints them: cut to 15 bytes, one per process.
TEST_P(RealListing, NamesLongExecutablesAsPsDoes) {
    const auto child = startNamed("a-rather-long-agent-name");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(testing::eventually([&] {
        const auto names = listing().commandNames();
        return names && names->find("\na-rather-long-a\n") != std::string::npos;
    }));
    child->terminate();
}

// Names with bytes that are no UTF-8, or characters that cannot be printed, as procps ps shows them
// in a UTF-8 locale: one "?" for each byte that starts no character, one for each unprintable one.
struct ShownName {
    std::string label;
    std::string comm;
    std::string shown;
    friend void PrintTo(const ShownName& c, std::ostream* out) { *out << c.label; }
};

const std::vector<ShownName> shownNames{
    {"latin1", "caf\xe9", "caf?"},
    {"utf8", "caf\xc3\xa9", "caf\xc3\xa9"},
    {"cutSequence", "a\xe2\x82x", "a??x"},
    {"unprintableCharacter", "b\xc2\x85", "b?"},
    {"surrogate", "c\xed\xa0\x80", "c???"},
    {"beyondUnicode", "d\xf4\x90\x80\x80", "d?"},
    {"overlong", "e\xc0\x80", "e??"},
    {"delete", "f\x7f", "f?"},
    {"zeroWidthSpace", "g\xe2\x80\x8b", "g\xe2\x80\x8b"},
    {"noncharacter", "i\xef\xbf\xbe", "i?"},
    {"tab", "j\tk", "j?k"},
    // The kernel cuts names at 15 bytes, here inside a character.
    {"cutAt15", "h\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe4\xb8\xad\xe6\x96\x87",
     "h\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe4\xb8\xad??"},
};

class ProcNames : public ::testing::TestWithParam<ShownName> {};

TEST_P(ProcNames, AreShownByteForByteAsPsShowsThem) {
    testing::TempDir root;
    std::filesystem::create_directories(root / "7");
    std::ofstream(root / "7/comm") << GetParam().comm.substr(0, 15) << '\n';
    testing::RecordingProcessRunner processes;
    EXPECT_EQ(ProcProcessListing(processes, root.path()).commandNames(), GetParam().shown + "\n");
}

// The same names on real processes, next to what ps itself prints for them.
TEST_P(ProcNames, AgreeWithPsOnARealProcess) {
    testing::TempDir dir;
    const auto path = dir / GetParam().comm;
    std::filesystem::copy_file("/bin/sleep", path);
    PosixProcessRunner processes;
    const auto child = processes.startOwned({path, {"30"}}, StandardInput::inherited);
    ASSERT_NE(child, nullptr);
    std::vector<pid_t> pids;
    ASSERT_TRUE(testing::eventually([&] {
        pids = testing::liveChildrenNamed(GetParam().comm.substr(0, 15));
        return pids.size() == 1;
    }));
    const auto ps = BoundedRun::run(
        {"/usr/bin/env", {"LC_ALL=C.UTF-8", "/bin/ps", "-o", "comm=", "-p", std::to_string(pids[0])}},
        std::chrono::seconds(20));
    ASSERT_TRUE(ps.has_value());
    EXPECT_EQ(ps->output, GetParam().shown + "\n");
    const auto names = ProcProcessListing(processes).commandNames();
    ASSERT_TRUE(names.has_value());
    EXPECT_NE(names->find("\n" + GetParam().shown + "\n"), std::string::npos);
    child->terminate();
}

INSTANTIATE_TEST_SUITE_P(Names, ProcNames, ::testing::ValuesIn(shownNames),
                         [](const auto& info) { return info.param.label; });

// One process anywhere with a name that is no UTF-8 leaves the others readable.
TEST(ProcListing, AnAgentNextToANameThatIsNoUtf8IsStillSeen) {
    testing::TempDir dir;
    PosixProcessRunner processes;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const std::string name : {"claude", "caf\xe9"}) {
        std::filesystem::copy_file("/bin/sleep", dir / name);
        children.push_back(processes.startOwned({dir / name, {"30"}}, StandardInput::inherited));
        ASSERT_NE(children.back(), nullptr);
    }
    ProcProcessListing listing(processes);
    ASSERT_TRUE(testing::eventually([&] {
        const auto names = listing.commandNames();
        return names && names->find("\nclaude\n") != std::string::npos &&
               names->find("\ncaf?\n") != std::string::npos;
    }));
    const auto active = LocalAgentDetector::detectActiveTools(listing);
    EXPECT_NE(std::find(active.begin(), active.end(), Tool::claude), active.end());
    for (const auto& child : children)
        child->terminate();
}

// A made-up process file system, to show what is read from it and when ps takes over.
class ProcTree : public ::testing::Test {
protected:
    void process(const std::string& pid, const std::optional<std::string>& comm) {
        std::filesystem::create_directories(root / pid);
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
    process("44", std::string("evil\nclaude\x1b\n")); // a name cannot pass for two lines
    const auto names = listing.commandNames();
    ASSERT_TRUE(names);
    std::vector<std::string> lines;
    std::istringstream in(*names);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"codex", "evil?claude?", "systemd"}));
    EXPECT_TRUE(processes.started.empty());
    EXPECT_EQ(LocalAgentDetector::detectActiveTools(listing), Tools{Tool::codex});
}

// Only the folders of the listing's user count; the others are other users' processes.
TEST_F(ProcTree, ListsOnlyTheProcessesOfItsUser) {
    process("1", "systemd\n");
    process("42", "codex\n");
    process("43", "claude\n");
    struct stat mine {};
    ASSERT_EQ(::stat((root / "42").c_str(), &mine), 0);
    // The same tree, listed for a user who owns none of it, then for its owner.
    ProcProcessListing forSomeoneElse(processes, root.path(), mine.st_uid + 1);
    EXPECT_EQ(forSomeoneElse.commandNames(), "");
    EXPECT_TRUE(processes.started.empty()) << "a tree of other users' processes is still a process table";
    ProcProcessListing forTheOwner(processes, root.path(), mine.st_uid);
    auto names = linesOf(forTheOwner.commandNames().value_or(""));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"claude", "codex", "systemd"}));
    if (::getuid() == 0) {
        ASSERT_EQ(::chown((root / "43").c_str(), nobody, nobody), 0);
        EXPECT_EQ(LocalAgentDetector::detectActiveTools(forTheOwner), Tools{Tool::codex});
    }
}

TEST_F(ProcTree, ReadsWorkingDirectoriesOnlyWhereAsked) {
    process("1", "systemd\n");
    process("42", "codex\n");
    process("43", "claude\n"); // no cwd to be seen: another user's process
    std::filesystem::create_directory_symlink("/", root / "1/cwd");
    std::filesystem::create_directory_symlink("/home/me/web", root / "42/cwd");
    auto listed = listing.processes([](std::string_view name) { return name != "systemd"; });
    ASSERT_TRUE(listed);
    std::sort(listed->begin(), listed->end(),
              [](const auto& a, const auto& b) { return a.commandName < b.commandName; });
    EXPECT_EQ(*listed,
              (std::vector<ListedProcess>{{"claude", ""}, {"codex", "/home/me/web"}, {"systemd", ""}}));
}

TEST_F(ProcTree, FallsBackToPsWhenThereIsNoProcessFileSystem) {
    processes.output = "launchd\ncodex\n";
    for (const auto& missing : {std::string("/nonexistent-proc"), root.path()}) {
        processes.started.clear();
        ProcProcessListing fallback(processes, missing);
        EXPECT_EQ(fallback.commandNames(), processes.output) << missing;
        ASSERT_EQ(processes.started.size(), 1U);
        // ps too lists this user's processes only.
        EXPECT_EQ(processes.started[0],
                  (ProgramLine{"/bin/ps", {"-u", std::to_string(::getuid()), "-o", "comm="}}));
        // ps has no working directories to give.
        EXPECT_EQ(fallback.processes([](std::string_view) { return true; }),
                  (std::vector<ListedProcess>{{"launchd", ""}, {"codex", ""}}))
            << missing;
    }
}

} // namespace
} // namespace ovramac
