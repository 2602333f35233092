#pragma once

#include "ovramac/ProjectsFile.h"
#include "ovramac/app/MacCompanionState.h"

#include "FakeOvraServer.h"
#include "TempDir.h"
#include "TestCompanionServices.h"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace ovramac::testing {

using namespace std::chrono_literals;

// Tests fail when this ever reaches their output.
inline constexpr const char* testKey = "k-test-credential-9Z";

// The temp home, made before the services that live in it.
struct TempHome {
    TempDir home;
};

// A state object in a temp home with its own settings file, against a fake server on loopback;
// launches, notifications and the keep-awake child are recorded, not run. A test may point a
// service elsewhere before start().
class CompanionFixture : public ::testing::Test, protected TempHome, protected TestCompanionServices {
protected:
    CompanionFixture() : TestCompanionServices(home.path()) {}

    void TearDown() override {
        state.reset();
        // Lets the cancelled loop end before the server and the network go.
        server.release();
        QCoreApplication::processEvents();
        server.stop();
    }

    MacCompanionState& start() {
        state = std::make_unique<MacCompanionState>(services());
        return *state;
    }

    void writeConfig(const std::string& url) {
        std::filesystem::create_directories(home / ".ovra");
        std::ofstream(home / ".ovra/config.json") << nlohmann::json{{"url", url}, {"key", testKey}}.dump();
        // As the server's installer and the connect dialog leave it.
        std::filesystem::permissions(home / ".ovra/config.json", std::filesystem::perms::owner_read |
                                                                     std::filesystem::perms::owner_write);
    }
    void writeConfig() { writeConfig(server.url()); }
    void removeConfig() { std::filesystem::remove(home / ".ovra/config.json"); }

    void writeProjects(const std::vector<ApprovedProject>& projects) {
        std::filesystem::create_directories(home / ".ovra");
        ASSERT_TRUE(ProjectsFile::save(home / ".ovra/mac-projects.json", projects, fileSystem, false));
    }
    // A project whose folder exists.
    ApprovedProject project(const std::string& id, const std::string& name, const std::string& tool) {
        const auto path = home / ("projects/" + name);
        std::filesystem::create_directories(path);
        return {id, name, path, tool};
    }

    static bool waitFor(const std::function<bool()>& condition, int milliseconds = 3000) {
        return QTest::qWaitFor(condition, milliseconds);
    }
    // Waits for `n` more passes of the loop to end.
    bool waitForPasses(int n, int milliseconds = 10000) {
        int ended = 0;
        const auto connection =
            QObject::connect(state.get(), &MacCompanionState::passEnded, [&] { ++ended; });
        const bool done = waitFor([&] { return ended >= n; }, milliseconds);
        QObject::disconnect(connection);
        return done;
    }

    std::vector<FakeOvraServer::Request> requestsFor(const std::string& tool) const {
        std::vector<FakeOvraServer::Request> found;
        for (const auto& r : server.requests())
            if (r.tool == tool) found.push_back(r);
        return found;
    }

    FakeOvraServer server;
    std::unique_ptr<MacCompanionState> state;
};

} // namespace ovramac::testing
