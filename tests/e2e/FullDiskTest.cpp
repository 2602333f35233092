#include "ovramac/ProjectsFile.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fixtures/HeadlessInstance.h"
#include "fixtures/ProcessTable.h"
#include "fixtures/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;

// The home on a small tmpfs that only this test's processes see: mounted in a mount namespace of
// its own, held by a shell that ends with the test however the test ends, and entered with
// nsenter by every run of the app. The test reaches the files through /proc/<holder>/root.
class HomeOnASmallDisk {
public:
    explicit HomeOnASmallDisk(const std::string& home) : m_home(home) {
        // The folders the app's harness made are under the mount now: made again on the tmpfs.
        const std::string script =
            "echo $$ > \"$1/holder.pid\" && mount -t tmpfs -o size=512k,mode=0700 tmpfs \"$2\" && "
            "mkdir -m 700 \"$2/run\" \"$2/.config\" \"$2/.ovra\" \"$2/tmux\" && touch \"$2/.mounted\" && "
            "exec cat > /dev/null";
        m_holder = m_processes.startOwned(
            {"/usr/bin/unshare",
             {"-m", "--propagation", "private", "/bin/sh", "-c", script, "sh", m_outside.path(), m_home}},
            StandardInput::heldOpenByUs);
        if (!m_holder) return;
        testing::eventually([&] { return !m_holder->isRunning() || std::filesystem::exists(mountedMark()); },
                            20s);
    }
    ~HomeOnASmallDisk() {
        if (!m_holder) return;
        if (pid() > 0)
            m_processes.readOutput({"/usr/bin/nsenter", {"-t", pidText(), "-m", "umount", "-l", m_home}});
        m_holder->terminate();
    }
    HomeOnASmallDisk(const HomeOnASmallDisk&) = delete;
    HomeOnASmallDisk& operator=(const HomeOnASmallDisk&) = delete;

    bool mounted() const {
        return m_holder && m_holder->isRunning() && std::filesystem::exists(mountedMark());
    }
    // Goes before the app in each command line: it runs in the namespace that has the mount.
    std::string prefix() const { return "/usr/bin/nsenter -t " + pidText() + " -m --"; }
    // `path` as the app sees it.
    std::string inside(const std::string& path) const { return "/proc/" + pidText() + "/root" + path; }

    // Writes a file until only `pagesLeft` pages are free.
    bool fill(unsigned long pagesLeft) const {
        const int fd =
            ::open(inside(m_home + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::string page(4096, 'x');
        bool done = false;
        while (!done) {
            const auto free = freePages();
            if (free <= pagesLeft) {
                done = true;
            } else if (::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) {
                break;
            }
        }
        ::close(fd);
        return done;
    }
    void makeRoom() const { std::filesystem::remove(inside(m_home + "/filler")); }
    unsigned long freePages() const {
        struct statvfs info {};
        if (::statvfs(inside(m_home).c_str(), &info) != 0) return 0;
        return info.f_bavail * info.f_frsize / 4096;
    }

private:
    std::string mountedMark() const { return inside(m_home + "/.mounted"); }
    pid_t pid() const {
        const auto text = PosixFileSystem().readFile(m_outside / "holder.pid").value_or("");
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }
    std::string pidText() const { return std::to_string(pid()); }

    std::string m_home;
    testing::TempDir m_outside;
    PosixProcessRunner m_processes;
    std::unique_ptr<ChildProcess> m_holder;
};

const std::string projectsNotSaved = "Couldn\u2019t save your projects: No space left on device";
const std::string settingsNotSaved = "Couldn\u2019t save your settings: No space left on device";

bool approves(const nlohmann::json& status, const std::string& name) {
    for (const auto& project : status["projects"])
        if (project["name"] == name) return true;
    return false;
}

// On a full disk, a removal, an addition and a switch each fail in one sentence with status 1,
// with an instance running or not, and change nothing: after room is made and the app starts
// again, the removed folder is still approved and the switch as it was. A removal that said it
// worked stays done after a restart.
class FullDisk : public ::testing::TestWithParam<bool> {};

TEST_P(FullDisk, ChangesFailInOneSentenceAndNothingPretends) {
    const bool running = GetParam();
    testing::HeadlessInstance instance;
    const std::string home = instance.app.home.path();
    HomeOnASmallDisk disk(home);
    if (!disk.mounted())
        GTEST_SKIP()
            << "cannot mount a tmpfs in a mount namespace of its own here (needs root, unshare and nsenter)";

    PosixFileSystem fileSystem;
    for (const auto* folder : {"secret", "web", "new", ".config/Ovra"})
        std::filesystem::create_directories(disk.inside(home + "/" + folder));
    const auto projectsFile = disk.inside(home + "/.ovra/mac-projects.json");
    ASSERT_TRUE(ProjectsFile::save(
        projectsFile, {{"1", "secret", home + "/secret", "claude"}, {"2", "web", home + "/web", "codex"}},
        fileSystem, false));
    const auto settingsFile = disk.inside(home + "/.config/Ovra/OvraMac.conf");
    std::ofstream(settingsFile) << "[General]\nremoteLauncherEnabled=true\n";
    const auto run = [&](const std::vector<std::string>& arguments) {
        return instance.run(arguments, disk.prefix());
    };
    const auto status = [&] {
        const auto ran = run({"status", "--json"});
        return nlohmann::json::parse(ran.out, nullptr, false);
    };
    if (running) {
        ASSERT_TRUE(instance.start({}, disk.prefix())) << instance.errors();
    }
    const auto projectsBefore = fileSystem.readFile(projectsFile);
    const auto settingsBefore = fileSystem.readFile(settingsFile);
    // Without an instance the command line first takes its lock file in ~/.ovra, which needs a
    // page of its own: the disk leaves it that one.
    ASSERT_TRUE(disk.fill(running ? 0 : 1)) << disk.freePages();

    struct Change {
        std::vector<std::string> arguments;
        std::string said;
    };
    for (const auto& change : {
             Change{{"projects", "remove", "secret"},
                    "ovramac: " + projectsNotSaved + "\novramac: secret is still approved\n"},
             Change{{"projects", "add", home + "/new"}, "ovramac: " + projectsNotSaved + "\n"},
             Change{{"set", "voice-launcher", "off"}, "ovramac: " + settingsNotSaved + "\n"},
         }) {
        const auto ran = run(change.arguments);
        EXPECT_EQ(ran.status, 1) << change.arguments[1] << ": " << ran.out << ran.err;
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, change.said);
        if (running) {
            EXPECT_NE(run({"status"})
                          .out.find("Notice: " + change.said.substr(9, change.said.find('\n') - 9) + "\n"),
                      std::string::npos)
                << change.arguments[1];
        }
    }
    if (!running) {
        // Not a page left: the lock is what cannot be written, and the command line says so.
        ASSERT_TRUE(disk.fill(0));
        const auto ran = run({"projects", "remove", "secret"});
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err, "ovramac: cannot take the lock file " + home +
                               "/.ovra/ovramac.lock: No space left on device\n");
    }
    EXPECT_EQ(fileSystem.readFile(projectsFile), projectsBefore);
    EXPECT_EQ(fileSystem.readFile(settingsFile), settingsBefore);
    if (running) {
        const auto shown = status();
        for (const auto& notice :
             {projectsNotSaved, std::string("secret is still approved"), settingsNotSaved})
            EXPECT_TRUE(std::find(shown["notices"].begin(), shown["notices"].end(), notice) !=
                        shown["notices"].end())
                << notice << " in " << shown["notices"].dump();
        EXPECT_TRUE(approves(shown, "secret"));
        EXPECT_FALSE(approves(shown, "new"));
        EXPECT_EQ(shown["voiceLauncher"], true);
        EXPECT_FALSE(instance.exited()) << instance.errors();
    }

    // Room again, and a fresh start: nothing that failed happened.
    const auto restart = [&] {
        if (instance.pid() > 0 && !instance.exited()) {
            ::kill(instance.pid(), SIGTERM);
            ASSERT_NE(instance.awaitExit(), -1);
        }
        std::filesystem::remove(instance.statusPath);
        std::filesystem::remove(instance.pidPath);
        ASSERT_TRUE(instance.start({}, disk.prefix())) << instance.errors();
    };
    disk.makeRoom();
    restart();
    if (HasFatalFailure()) return;
    auto shown = status();
    EXPECT_TRUE(approves(shown, "secret"));
    EXPECT_TRUE(approves(shown, "web"));
    EXPECT_FALSE(approves(shown, "new"));
    EXPECT_EQ(shown["voiceLauncher"], true);
    for (const auto& notice : shown["notices"])
        EXPECT_EQ(notice.get<std::string>().find("Couldn\u2019t save"), std::string::npos) << notice;

    // A removal that says it worked survives the next start.
    const auto removed = run({"projects", "remove", "secret"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "Removed secret\n");
    restart();
    if (HasFatalFailure()) return;
    shown = status();
    EXPECT_FALSE(approves(shown, "secret"));
    EXPECT_TRUE(approves(shown, "web"));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAnInstance, FullDisk, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Running" : "NoneRunning");
});

} // namespace
} // namespace ovramac
