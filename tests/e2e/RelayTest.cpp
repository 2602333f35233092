#include "ovramac/ProjectsFile.h"
#include "ovramac/platform/PosixFileSystem.h"
#include "ovramac/platform/PosixProcessRunner.h"

#include "AppUnderTest.h"
#include "ProcessTable.h"
#include "XvfbDisplay.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// The real app and the real relay: what is typed into the relay opens terminals running stub
// agents, and the relay hears the replies.
class RelayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ready());
        app.enter();
        const auto bin = app.home / "bin";
        std::filesystem::create_directories(bin);
        for (const auto* tool : {"claude", "codex"}) {
            const auto stub = bin + "/" + tool;
            std::ofstream(stub)
                << "#!/bin/sh\n{ printf '%s\\0' \"$PWD\" \"$(basename \"$0\")\"; for a in \"$@\"; do "
                   "printf '%s\\0' \"$a\"; done; } > \"$OVRAMAC_RECORD.part\" && mv \"$OVRAMAC_RECORD.part\" "
                   "\"$OVRAMAC_RECORD\"\n";
            ::chmod(stub.c_str(), 0755);
        }
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        ::setenv("OVRAMAC_RECORD", record.c_str(), 1);

        for (const auto* name : {"web", "api"})
            std::filesystem::create_directories(app.home / name);
        PosixFileSystem fileSystem;
        ASSERT_TRUE(ProjectsFile::save(
            app.home / ".ovra/mac-projects.json",
            {{"1", "web", app.home / "web", "claude"}, {"2", "api", app.home / "api", "codex"}}, fileSystem,
            false));
        ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
        startRelay(0);
        ovramac = processes.startOwned({testing::AppUnderTest::binary(), {}}, StandardInput::inherited);
        ASSERT_NE(ovramac, nullptr);
    }
    void TearDown() override {
        if (writer >= 0) ::close(writer);
        if (ovramac) ovramac->terminate();
        if (relay) relay->terminate();
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv("OVRAMAC_RECORD");
    }

    void startRelay(int port) {
        relay = processes.startOwned(
            {"/bin/sh",
             {"-c", "exec '" + std::string(OVRAMAC_RELAY) + "' --port " + std::to_string(port) +
                        " --config '" + app.home / ".ovra/config.json" + "' --input '" + input + "' >> '" +
                        relayLog + "' 2>&1"}},
            StandardInput::inherited);
        ASSERT_NE(relay, nullptr);
        // The relay reads its input once it runs; until then nobody can open the pipe for writing.
        if (writer >= 0) ::close(writer);
        writer = -1;
        ASSERT_TRUE(eventually([&] {
            writer = ::open(input.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        }));
    }
    void say(const std::string& line) {
        const auto text = line + "\n";
        ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    std::string relayOutput() const { return PosixFileSystem().readFile(relayLog).value_or(""); }
    std::vector<std::string> awaitRecord() {
        std::vector<std::string> fields;
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(record); }, 30s)) << relayOutput();
        const auto bytes = PosixFileSystem().readFile(record).value_or("");
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            fields.push_back(bytes.substr(start, end - start));
        std::filesystem::remove(record);
        return fields;
    }
    bool relayPrinted(const std::string& text, std::chrono::milliseconds limit = 20s) {
        return eventually([&] { return relayOutput().find(text) != std::string::npos; }, limit);
    }

    testing::XvfbDisplay display;
    testing::AppUnderTest app;
    PosixProcessRunner processes;
    std::string record = app.home / "record";
    std::string input = app.home / "relay-input";
    std::string relayLog = app.home / "relay.log";
    std::string savedPath;
    std::unique_ptr<ChildProcess> relay;
    std::unique_ptr<ChildProcess> ovramac;
    int writer = -1;
};

TEST_F(RelayEndToEnd, ASpokenCommandOpensATerminalAndIsAnswered) {
    say("start claude in web and ask it to fix the tests");
    EXPECT_EQ(awaitRecord(), (std::vector<std::string>{app.home / "web", "claude", "fix the tests"}));
    const std::string status = "status (web): starting Claude Code";
    const std::string tell = "tell (Mac): Started Claude Code in web on your Mac.";
    ASSERT_TRUE(relayPrinted(tell)) << relayOutput();
    EXPECT_LT(relayOutput().find(status), relayOutput().find(tell));

    say("launch codex in the billing repo");
    EXPECT_TRUE(
        relayPrinted("tell (Mac): That project isn\u2019t in your approved Ovra Mac folders yet. Approve it "
                     "in the menu bar app first."))
        << relayOutput();
}

TEST_F(RelayEndToEnd, ReconnectsWhenTheRelayComesBack) {
    say("open api");
    EXPECT_EQ(awaitRecord(), (std::vector<std::string>{app.home / "api", "codex"}));
    const auto config =
        nlohmann::json::parse(PosixFileSystem().readFile(app.home / ".ovra/config.json").value_or(""));
    const std::string url = config["url"];
    const int port = std::stoi(url.substr(url.rfind(':') + 1));

    relay->terminate();
    ASSERT_TRUE(eventually([&] { return !relay->isRunning(); }));
    std::this_thread::sleep_for(3s);
    startRelay(port);
    say("open web");
    EXPECT_EQ(awaitRecord(), (std::vector<std::string>{app.home / "web", "claude"}));
    EXPECT_TRUE(ovramac->isRunning());
}

} // namespace
} // namespace ovramac
