// The real headless binary against servers that keep it from working: `ovramac status` keeps the
// status line and names the cause under it.

#include "fakes/FakeOvraServer.h"
#include "fixtures/HeadlessInstance.h"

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

constexpr const char* accessKey = "k-test-credential-detail";

nlohmann::json statusJson(const HeadlessInstance& instance) {
    return nlohmann::json::parse(instance.run({"status", "--json"}).out, nullptr, false);
}

TEST(ConnectionDetail, ARefusedKeyIsNamedUnderOfflineRetrying) {
    FakeOvraServer server;
    server.setScript([](const FakeOvraServer::Request& r) {
        return r.tool == "presence" ? FakeOvraServer::Reply{401, R"({"error":"unauthorized"})"}
                                    : FakeOvraServer::idle(r);
    });
    HeadlessInstance instance;
    instance.app.writeConfig(server.url(), accessKey);
    ASSERT_TRUE(instance.start({"--verbose"})) << instance.errors();
    // A second presence comes only once the first one's answer has been taken in.
    ASSERT_TRUE(eventually([&] { return server.count("presence") >= 2; }, 30s)) << instance.errors();
    // The log a service manager keeps has the cause as well as the status.
    EXPECT_TRUE(eventually([&] {
        return instance.output().find("Offline, retrying\n"
                                      "The server refused the access key. Connect again with a new key.\n") !=
               std::string::npos;
    })) << instance.output();
    EXPECT_EQ(instance.output().find(accessKey), std::string::npos);

    const auto ran = instance.run({"status"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_NE(ran.out.find("Status: Offline, retrying\n"
                           "Detail: The server refused the access key. Connect again with a new key.\n"),
              std::string::npos)
        << ran.out;
    const auto report = statusJson(instance);
    EXPECT_EQ(report["status"], "Offline, retrying");
    EXPECT_EQ(report["statusDetail"], "The server refused the access key. Connect again with a new key.");
    EXPECT_EQ(report["serverConnected"], false);
    EXPECT_EQ(ran.out.find(accessKey), std::string::npos);
    EXPECT_EQ(server.count("listen"), 0U);
}

// Without a display there is no Connect button: the setup line names the command that does it.
TEST(ConnectionDetail, WithoutAConfigTheHeadlessSetupLineNamesTheConnectCommand) {
    HeadlessInstance instance;
    ASSERT_TRUE(instance.start({"--verbose"})) << instance.errors();
    const std::string line = "Run npx getovra or ovramac connect URL to configure ~/.ovra/config.json";
    EXPECT_TRUE(eventually([&] { return instance.output().find(line + "\n") != std::string::npos; }, 30s))
        << instance.output();
    const auto ran = instance.run({"status"});
    EXPECT_NE(ran.out.find(line), std::string::npos) << ran.out;
}

TEST(ConnectionDetail, ListensThatFailWhilePresenceAnswersAreNamedAfterThree) {
    FakeOvraServer server;
    server.setScript([](const FakeOvraServer::Request& r) {
        return r.tool == "listen" ? FakeOvraServer::Reply{500, "{}"} : FakeOvraServer::idle(r);
    });
    HeadlessInstance instance;
    instance.app.writeConfig(server.url(), accessKey);
    ASSERT_TRUE(instance.start()) << instance.errors();
    // Not before two failed listens: presence answers, so nothing is wrong yet as far as it knows.
    ASSERT_TRUE(eventually([&] { return server.count("presence") >= 3; }, 30s)) << instance.errors();
    const auto early = statusJson(instance);
    if (server.count("listen") < 3) {
        EXPECT_EQ(early["status"], "Connected \u00b7 iPhone idle");
        EXPECT_TRUE(early["statusDetail"].is_null()) << early.dump();
    }
    // The pass after the third failed listen begins once that failure has been taken in.
    ASSERT_TRUE(eventually([&] { return server.count("presence") >= 4; }, 30s)) << instance.errors();

    const auto ran = instance.run({"status"});
    EXPECT_EQ(ran.status, 0);
    const std::string said = "Status: Connected \u00b7 iPhone idle\n"
                             "Detail: The server isn\u2019t passing on what is said (listen failed ";
    const auto at = ran.out.find(said);
    ASSERT_NE(at, std::string::npos) << ran.out;
    std::size_t digits = 0;
    const int failed = std::stoi(ran.out.substr(at + said.size()), &digits);
    EXPECT_EQ(ran.out.substr(at + said.size() + digits, 9), " times).\n") << ran.out;
    EXPECT_GE(failed, 3);
    EXPECT_LE(static_cast<std::size_t>(failed), server.count("listen"));
    const auto report = statusJson(instance);
    EXPECT_EQ(report["serverConnected"], true);
    EXPECT_TRUE(report["statusDetail"].get<std::string>().starts_with(
        "The server isn\u2019t passing on what is said (listen failed "))
        << report.dump();
}

} // namespace
} // namespace ovramac
