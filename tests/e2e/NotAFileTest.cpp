/*
 * Puts a pipe, a device, a folder, a link or a constantly rewritten file where the app expects one
 * of its own files, then runs the real command line against it. Each test case pairs one Place
 * with one Thing: the place gives the path and the commands to try, the thing decides what is put
 * there and which outcome is expected. For the projects file the swap happens after the instance
 * has started, for the other places before. Once the commands are done, the rewriting thread is
 * stopped and the disk is checked for replaced things and leftover temporary files.
 */
#include "ovramac/ProjectsFile.h"
#include "ovramac/platform/posix/PosixFileSystem.h"

#include "fixtures/HeadlessInstance.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace ovramac {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessInstance;
using testing::Ran;

// What may stand where a file of the app's is expected.
enum class Thing { fifo, device, linkToDevice, directory, linkToZero, changedWhileRead };
// The files: the server's config, the projects, the settings, the instance's lock and its socket.
enum class Place { config, projects, settings, lock, socket };

std::string nameOf(Thing thing) {
    switch (thing) {
    case Thing::fifo:
        return "Fifo";
    case Thing::device:
        return "Device";
    case Thing::linkToDevice:
        return "LinkToDevice";
    case Thing::directory:
        return "Directory";
    case Thing::linkToZero:
        return "LinkToZero";
    case Thing::changedWhileRead:
        return "ChangedWhileRead";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can still warn when a new Thing has no name.
    return {};
}

std::string nameOf(Place place) {
    switch (place) {
    case Place::config:
        return "Config";
    case Place::projects:
        return "Projects";
    case Place::settings:
        return "Settings";
    case Place::lock:
        return "Lock";
    case Place::socket:
        return "Socket";
    }
    return {};
}

// The instance's socket for this home, as the app names it: after a digest of its ~/.ovra.
std::string socketPath(const HeadlessInstance& instance) {
    // canonical resolves links and throws when the folder does not exist, so ~/.ovra has to be
    // there before this is called.
    const auto folder = fs::canonical(instance.app.home / ".ovra").string();
    // The folder goes in as $1, with "sh" filling $0, so spaces or quotes in it are never parsed
    // as shell code. printf %s adds no newline, which would change the digest.
    const auto ran =
        PosixProcessRunner().readOutput({"/bin/sh", {"-c", "printf %s \"$1\" | sha256sum", "sh", folder}});
    // sha256sum prints the hex digest first, so 16 characters are its first 8 bytes. Without
    // output the digest part is empty and the path matches no real socket.
    return instance.app.home / ("run/ovramac-" + ran.value_or("").substr(0, 16) + ".socket");
}

// A regular file of the place's own kind, rewritten in place without pause while the app reads it.
class Rewriter {
public:
    Rewriter(std::string path, std::vector<std::string> versions)
        : m_path(std::move(path)), m_versions(std::move(versions)) {
        // Written once before the thread exists, so the file is there for chmod and is complete
        // when the constructor returns.
        write(0);
        ::chmod(m_path.c_str(), 0600);
        // Started last, since the thread uses the path, the versions and the stop flag. Counting
        // goes on from 1: with two versions it writes 1, 0, 1, 0 and so on.
        m_thread = std::thread([this] {
            for (std::size_t i = 1; !m_stop; ++i)
                write(i);
        });
    }
    // The thread has to be joined before the members it uses go away; destroying a joinable
    // std::thread would end the whole test program.
    ~Rewriter() {
        m_stop = true;
        m_thread.join();
    }

private:
    // Truncating comes first, so a reader can meet an empty file, a part of a version or a whole
    // one. The path is opened anew each time, so whatever file then has that name is the one
    // rewritten.
    void write(std::size_t i) { std::ofstream(m_path, std::ios::trunc) << m_versions[i % m_versions.size()]; }

    std::string m_path;
    std::vector<std::string> m_versions;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class NotAFileInPlace : public ::testing::TestWithParam<std::tuple<Place, Thing>> {
protected:
    void SetUp() override {
        fs::create_directories(instance.app.home / "web");
        // Exists but is not among the saved projects, so that "projects add" has something to add.
        fs::create_directories(instance.app.home / "new");
        fs::create_directories(instance.app.home / ".config/Ovra");
        PosixFileSystem files;
        ASSERT_TRUE(ProjectsFile::save(instance.app.home / ".ovra/mac-projects.json",
                                       {{"1", "web", instance.app.home / "web", "claude"}}, files, false));
    }

    std::string pathOf(Place place) const {
        switch (place) {
        case Place::config:
            return instance.app.home / ".ovra/config.json";
        case Place::projects:
            return instance.app.home / ".ovra/mac-projects.json";
        case Place::settings:
            return instance.app.home / ".config/Ovra/OvraMac.conf";
        case Place::lock:
            return instance.app.home / ".ovra/ovramac.lock";
        case Place::socket:
            return socketPath(instance);
        }
        return {};
    }

    // The two versions of a place differ in length and content, so a read that overlaps a rewrite
    // can see either or a torn piece. The default serves the settings alone: the test skips the
    // lock and the socket before asking.
    std::vector<std::string> versionsOf(Place place) const {
        switch (place) {
        case Place::config:
            return {R"({"url":"http://127.0.0.1:9/mcp","key":"k-test"})",
                    R"({"url":"http://127.0.0.1:9/m"})"};
        case Place::projects: {
            const auto web = nlohmann::json{
                {"id", "1"}, {"name", "web"}, {"path", instance.app.home / "web"}, {"defaultTool", "claude"}};
            return {nlohmann::json::array({web}).dump(), nlohmann::json::array({web, web}).dump(2)};
        }
        default:
            return {"[General]\nremoteLauncherEnabled=true\nterminal=tmux\n", "[General]\nkeepAwake=false\n"};
        }
    }

    // Puts `thing` at `path`; false (and a skip) where this machine cannot make it.
    void make(Thing thing, const std::string& path) {
        std::error_code ignored;
        // mkfifo, mknod and symlink creation fail on a name already taken, as the projects file is
        // after SetUp.
        fs::remove(path, ignored);
        switch (thing) {
        case Thing::fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Thing::device:
            // Making a device node usually needs root. The skip leaves only this method, so
            // callers must look at IsSkipped() before going on.
            if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
            break;
        case Thing::linkToDevice:
            fs::create_symlink(device("null", 3), path);
            break;
        case Thing::directory:
            fs::create_directory(path);
            break;
        case Thing::linkToZero:
            fs::create_symlink(device("zero", 5), path);
            break;
        case Thing::changedWhileRead:
            rewriter = std::make_unique<Rewriter>(path, versionsOf(std::get<0>(GetParam())));
            break;
        }
    }

    // A memory device to link to. As root, a node of the test's own: an app that wrote through the
    // link would otherwise replace the machine's /dev/null or /dev/zero. Others cannot replace those.
    std::string device(const std::string& name, unsigned minor) {
        if (::geteuid() != 0) return "/dev/" + name;
        fs::create_directories(instance.app.home / "devices");
        const std::string node = instance.app.home / ("devices/" + name);
        if (!fs::exists(node)) {
            EXPECT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0);
        }
        // Remembered so that the end of the test can check the node itself, not just the link to
        // it.
        devices.push_back(node);
        return node;
    }

    // Runs the command line, given up after a bound far past what any answer takes.
    Ran run(const std::vector<std::string>& arguments) const {
        // timeout kills the command after 60 seconds, which shows as status 137, that is 128 plus
        // 9 for SIGKILL.
        auto ran = instance.run(arguments, "timeout -s KILL 60");
        EXPECT_NE(ran.status, 137) << "blocked: ovramac " << arguments.front();
        return ran;
    }

    HeadlessInstance instance;
    // Declared after the instance, so it is destroyed first: even when an assertion leaves the
    // test early, the writing stops before the instance is torn down.
    std::unique_ptr<Rewriter> rewriter;
    std::vector<std::string> devices;
};

// Whatever stands there, nothing blocks past the bound, nothing but a regular file is written in
// its place, and each case is said with its sentence.
TEST_P(NotAFileInPlace, NeverBlocksNorIsWrittenThrough) {
    const auto [place, thing] = GetParam();
    const bool regular = thing == Thing::changedWhileRead;
    if (regular && (place == Place::lock || place == Place::socket))
        GTEST_SKIP() << "the lock and the socket hold no contents of the user's to change";
    const auto path = pathOf(place);
    const auto error = path + " is not a regular file";

    switch (place) {
    case Place::lock:
    case Place::socket: {
        make(thing, path);
        if (IsSkipped()) return;
        // Runs in the foreground and has to give up by itself with status 1; an instance that
        // started anyway would run into the timeout.
        const auto ran = run({"--headless"});
        EXPECT_EQ(ran.status, 1) << ran.err;
        const auto said = place == Place::lock        ? error
                          : thing == Thing::directory ? "a folder is in the way"
                                                      : "something that is not a socket is in the way";
        EXPECT_NE(ran.err.find(said), std::string::npos) << ran.err;
        break;
    }
    case Place::settings: {
        make(thing, path);
        if (IsSkipped()) return;
        // First with no instance, then with one started while the thing is already in place, so
        // the same answer is required both ways.
        for (const bool running : {false, true}) {
            if (running) {
                ASSERT_TRUE(instance.start()) << instance.errors();
            }
            const auto ran = run({"set", "voice-launcher", "off"});
            if (regular) {
                EXPECT_EQ(ran.status, 0) << ran.err;
            } else {
                EXPECT_EQ(ran.status, 1) << ran.err;
                EXPECT_NE(ran.err.find("Couldn\u2019t save your settings: " + error), std::string::npos)
                    << ran.err;
            }
            EXPECT_EQ(run({"status"}).status, 0);
        }
        break;
    }
    case Place::projects: {
        // Put there while the instance runs, so that its watcher meets it too.
        ASSERT_TRUE(instance.start()) << instance.errors();
        make(thing, path);
        if (IsSkipped()) return;
        // The other way round from the settings: the instance is already up, and the second pass
        // stops it with SIGTERM and expects a clean exit.
        for (const bool running : {true, false}) {
            if (!running) {
                ::kill(instance.pid(), SIGTERM);
                ASSERT_EQ(instance.awaitExit(), 0) << instance.errors();
            }
            const auto ran = run({"projects", "add", instance.app.home / "new"});
            if (regular) {
                EXPECT_EQ(ran.status, 0) << ran.err;
                // Taken out again so that the second pass can add it afresh. The status is not
                // checked, as the rewriter may already have overwritten the entry.
                run({"projects", "remove", "new"});
            } else {
                EXPECT_EQ(ran.status, 1) << ran.err;
                EXPECT_NE(ran.err.find("Couldn\u2019t save your projects: " + error), std::string::npos)
                    << ran.err;
            }
            EXPECT_EQ(run({"status"}).status, 0);
        }
        break;
    }
    case Place::config: {
        make(thing, path);
        if (IsSkipped()) return;
        ASSERT_TRUE(instance.start()) << instance.errors();
        if (!regular) {
            std::string said;
            EXPECT_TRUE(testing::eventually(
                [&] {
                    // Asked repeatedly for up to 30 seconds, keeping the last output for the
                    // failure message. The status line writes the path with ~, so the absolute
                    // path in the error text would not match.
                    said = run({"status"}).out;
                    return said.find("Status: ~/.ovra/config.json is not a regular file\n") !=
                           std::string::npos;
                },
                std::chrono::seconds(30)))
                << said;
        }
        EXPECT_EQ(run({"status"}).status, 0);
        break;
    }
    }

    // Ends the rewriting before the folder is looked through; for the other things the pointer is
    // null and this does nothing.
    rewriter.reset();
    if (!regular) {
        // Left as it was: never replaced, never written through.
        const auto type = fs::symlink_status(path).type();
        // symlink_status does not follow links, so LinkToZero must still show as a link, not as
        // the character device behind it.
        EXPECT_EQ(type, thing == Thing::fifo        ? fs::file_type::fifo
                        : thing == Thing::device    ? fs::file_type::character
                        : thing == Thing::directory ? fs::file_type::directory
                                                    : fs::file_type::symlink);
    }
    for (const auto& node : devices)
        EXPECT_EQ(fs::symlink_status(node).type(), fs::file_type::character) << node << " was replaced";
    // A name ending in .tmp beside the file would be a write that was begun and never finished or
    // cleaned up.
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

// Five places times six things give 30 cases, named like Config_Fifo. Lock_ChangedWhileRead and
// Socket_ChangedWhileRead always skip.
INSTANTIATE_TEST_SUITE_P(
    Table, NotAFileInPlace,
    ::testing::Combine(::testing::Values(Place::config, Place::projects, Place::settings, Place::lock,
                                         Place::socket),
                       ::testing::Values(Thing::fifo, Thing::device, Thing::linkToDevice, Thing::directory,
                                         Thing::linkToZero, Thing::changedWhileRead)),
    [](const auto& info) { return nameOf(std::get<0>(info.param)) + "_" + nameOf(std::get<1>(info.param)); });

} // namespace
} // namespace ovramac
