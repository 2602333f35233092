// The real binary's `connect` and `set start-at-login`, with and without a running instance.

#include "ovramac/platform/posix/PosixFileSystem.h"

#include "fakes/FakeOvraServer.h"
#include "fixtures/HeadlessInstance.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeOvraServer;
using testing::HeadlessInstance;
namespace fs = std::filesystem;

// Masking keeps the permission bits together with set-id and sticky bits, so the equality checks
// below also fail on a bit too many. A symbolic link is followed to its target.
fs::perms modeOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// The key as a pipe or a file gives it; the real binary reads it from standard input.
testing::Ran connect(const HeadlessInstance& instance, const std::string& url, const std::string& keyInput) {
    const auto input = instance.app.home / "key.in";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the binary reads it. Binary mode keeps endings such as "\r\n" as the case gives
    // them.
    std::ofstream(input, std::ios::binary) << keyInput;
    return instance.run({"connect", url}, "", testing::AppUnderTest::binary(), input);
}

struct ConnectCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    std::string url;
    std::string keyInput;
    // Also picks the stream to look at: 0 expects `said` in standard output, anything else in
    // standard error, and the other stream must stay empty.
    int status;
    std::string said;                    // in standard output, or standard error when refused
    std::optional<nlohmann::json> saved; // the file afterwards; absent: none was written
};

class ConnectVerb : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectVerb, SavesWhatTheDialogWouldAndNeverShowsTheKey) {
    const auto& c = GetParam();
    HeadlessInstance instance;
    const auto config = instance.app.home / ".ovra/config.json";
    // Starting without the folder means that a file found afterwards, and the folder's mode, come
    // from this run.
    fs::remove_all(instance.app.home / ".ovra");
    const auto ran = connect(instance, c.url, c.keyInput);
    EXPECT_EQ(ran.status, c.status) << ran.out << ran.err;
    EXPECT_NE((c.status == 0 ? ran.out : ran.err).find(c.said), std::string::npos) << ran.out << ran.err;
    EXPECT_EQ((c.status == 0 ? ran.err : ran.out), "");
    // Not a byte of the key in what is said, however it was typed.
    for (const auto* part : {"k-good", "k 3", "k-4"}) {
        // These are fragments of the keys in the table: "k-good" covers k-good-1 to k-good-4. A
        // case with a key of another form needs its fragment added to the list.
        EXPECT_EQ(ran.out.find(part), std::string::npos) << ran.out;
        EXPECT_EQ(ran.err.find(part), std::string::npos) << ran.err;
    }
    // A refused address or key must leave no file at all, not even an empty or partial one.
    if (!c.saved) {
        EXPECT_FALSE(fs::exists(config));
        return;
    }
    const auto bytes = PosixFileSystem().readFile(config);
    ASSERT_TRUE(bytes);
    // Compared as JSON, so spacing and member order don't matter, but an extra or missing member
    // fails. Parsing without exceptions turns malformed text into a discarded value, which equals
    // none of the expected ones.
    EXPECT_EQ(nlohmann::json::parse(*bytes, nullptr, false), *c.saved) << *bytes;
    // Exactly 0600 for the file that holds the key, and 0700 below for its folder.
    EXPECT_EQ(modeOf(config), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(modeOf(instance.app.home / ".ovra"), fs::perms::owner_all);
}

// Blanks and line ends around the input are dropped: "  k-good-2 \r\n" is saved as "k-good-2", and
// " \n" is refused just like no input. A break inside stays part of the key, so "k-4\nk-5\n" is
// refused for its characters instead of being cut to its first line.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ConnectVerb,
    ::testing::Values(
        ConnectCase{"GoodFromAPipe", "https://ovra.example/mcp", "k-good-1\n", 0,
                    "Saved the server address and access key in ",
                    nlohmann::json{{"url", "https://ovra.example/mcp"}, {"key", "k-good-1"}}},
        ConnectCase{"BlanksAroundBothDropped", "  https://ovra.example ", "  k-good-2 \r\n", 0, "Saved ",
                    nlohmann::json{{"url", "https://ovra.example"}, {"key", "k-good-2"}}},
        ConnectCase{"NotHttp", "ftp://ovra.example", "k-good-3\n", 1,
                    "ovramac: The server address must start with http:// or https://.\n", std::nullopt},
        ConnectCase{"UserInTheAddress", "https://me:pw@ovra.example", "k-good-4\n", 1,
                    "Leave the user name and password out of the server address", std::nullopt},
        ConnectCase{"EmptyKey", "https://ovra.example", "", 1, "ovramac: Enter the access key.\n",
                    std::nullopt},
        ConnectCase{"BlankKey", "https://ovra.example", " \n", 1, "ovramac: Enter the access key.\n",
                    std::nullopt},
        ConnectCase{
            "SpaceInsideTheKey", "https://ovra.example", "k 3\n", 1,
            "ovramac: The access key can hold only letters, digits and punctuation, without spaces.\n",
            std::nullopt},
        ConnectCase{"TwoLines", "https://ovra.example", "k-4\nk-5\n", 1,
                    "The access key can hold only letters, digits and punctuation", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A running instance without a server picks the file up on a pass of its own, as after the dialog,
// and presents the key it was given.
TEST(ConnectVerbRunning, TheRunningInstanceConnectsWithTheNewKey) {
    FakeOvraServer server;
    server.setScript(FakeOvraServer::idle);
    HeadlessInstance instance;
    // Started before any server is configured, so the connection below can only come from the file
    // that `connect` writes while the instance runs.
    ASSERT_TRUE(instance.start()) << instance.errors();
    const auto ran = connect(instance, server.url(), "k-good-running\n");
    ASSERT_EQ(ran.status, 0) << ran.err;
    ASSERT_TRUE(eventually([&] { return server.count("presence") >= 1; }, 40s)) << instance.errors();
    bool presented = false;
    // Looks through the header values of the recorded requests without fixing which header carries
    // the key or what surrounds it there.
    for (const auto& request : server.requests())
        for (const auto& [name, value] : request.headers)
            presented = presented || value.find("k-good-running") != std::string::npos;
    EXPECT_TRUE(presented);
    // The server counts a request before the instance has dealt with the answer, so the status is
    // polled rather than read once.
    EXPECT_TRUE(eventually(
        [&] { return instance.run({"status"}).out.find("Status: Connected") != std::string::npos; }, 30s))
        << instance.run({"status"}).out;
    EXPECT_EQ(instance.output().find("k-good-running"), std::string::npos);
    EXPECT_EQ(instance.errors().find("k-good-running"), std::string::npos);
}

class StartAtLogin : public ::testing::TestWithParam<bool> {};

// The entry goes under $XDG_CONFIG_HOME, starts this very binary, and goes again with off.
TEST_P(StartAtLogin, WritesAndRemovesTheAutostartEntry) {
    const bool running = GetParam();
    HeadlessInstance instance;
    const auto configHome = instance.app.home / "xdg";
    // Given to the instance and to each command alike: both must look in the same folder, or they
    // would report different states.
    const auto prefix = "XDG_CONFIG_HOME=" + configHome;
    const auto entry = configHome + "/autostart/ovramac.desktop";
    if (running) {
        ASSERT_TRUE(instance.start({}, prefix)) << instance.errors();
    }

    const auto on = instance.run({"set", "start-at-login", "on"}, prefix);
    // A build under /tmp, or in a folder others can write, is no program to start at every login.
    const auto program = testing::AppUnderTest::binary();
    // Where the build lies decides which half of the test runs. A check that gives no answer
    // counts as not changeable, so the entry is then expected to be written.
    if (PosixFileSystem().changeableByOthers(program).value_or(false)) {
        EXPECT_EQ(on.status, 1);
        EXPECT_EQ(on.err, "ovramac: Couldn\u2019t save your settings: " + fs::canonical(program).string() +
                              " can be changed by other users; start at login needs OvraMac installed (the "
                              "package or cmake --install).\n");
        EXPECT_FALSE(fs::exists(entry));
        return;
    }
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "start-at-login is on\n");
    const auto text = PosixFileSystem().readFile(entry);
    ASSERT_TRUE(text) << entry;
    // The newlines on both sides pin a whole line: the path with symbolic links resolved, and
    // nothing after it.
    EXPECT_NE(text->find("\nExec=" + fs::canonical(testing::AppUnderTest::binary()).string() + "\n"),
              std::string::npos)
        << *text;
    // 0644, readable by others, unlike the config file with the key.
    EXPECT_EQ(modeOf(entry), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
    const auto report = nlohmann::json::parse(instance.run({"status", "--json"}, prefix).out, nullptr, false);
    // A missing member reads as false, so this fails if the report leaves it out.
    EXPECT_EQ(report.value("startAtLogin", false), true) << report.dump();
    EXPECT_EQ(report.value("running", false), running);
    EXPECT_NE(instance.run({"status"}, prefix).out.find("\nStart at login: on\n"), std::string::npos);

    // Removed by hand: a running instance says what the desktop now holds.
    fs::remove(entry);
    EXPECT_NE(instance.run({"status"}, prefix).out.find("\nStart at login: off\n"), std::string::npos);
    // Puts the entry back, so that `off` below has a file to remove.
    ASSERT_EQ(instance.run({"set", "start-at-login", "on"}, prefix).status, 0);

    const auto off = instance.run({"set", "start-at-login", "off"}, prefix);
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_FALSE(fs::exists(entry));
    // The default folder must stay empty too: an entry there would mean that XDG_CONFIG_HOME was
    // ignored somewhere.
    EXPECT_FALSE(fs::exists(instance.app.home / ".config/autostart/ovramac.desktop"));
    // Switching on and off, and losing the file in between, must not end the running instance.
    if (running) {
        EXPECT_FALSE(instance.exited()) << instance.errors();
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAnInstance, StartAtLogin, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Running" : "NotRunning"; });

// No XDG_CONFIG_HOME is set by this test, so the entry's place is under .config in the home. A
// plain open of a FIFO waits for its other end, which nobody opens here, so the command has to
// notice the file type to return with its message.
TEST(StartAtLoginRefused, AFifoInTheEntrysPlaceIsSaidAndLeft) {
    HeadlessInstance instance;
    const auto entry = instance.app.home / ".config/autostart/ovramac.desktop";
    fs::create_directories(instance.app.home / ".config/autostart");
    ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
    const auto on = instance.run({"set", "start-at-login", "on"});
    EXPECT_EQ(on.status, 1);
    EXPECT_EQ(on.err, "ovramac: Couldn\u2019t save your settings: " + entry + " is not a regular file\n");
    // Still a FIFO afterwards: the refusal neither removed it nor put a regular file in its place.
    EXPECT_TRUE(fs::is_fifo(entry));
}

} // namespace
} // namespace ovramac
