// The server link under faults: whatever the server or the network does, the app keeps running,
// the status follows the presence table, memory comes back, and the next pass goes on.

#include "fakes/FaultyOvraServer.h"
#include "fixtures/CompanionFixture.h"
#include "fixtures/ProcessStats.h"

#include <QSignalSpy>
#include <unistd.h>

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FaultyOvraServer;
using Fault = FaultyOvraServer::Fault;
using Answer = FaultyOvraServer::Answer;
using namespace std::chrono_literals;

const QString liveText = "iPhone is Live";
const QString idleText = QString::fromUtf8("Connected \u00b7 iPhone idle");
const QString offlineText = "Offline, retrying";
const QString refusedKey = "The server refused the access key. Connect again with a new key.";
const QString unreadable = QString::fromUtf8("The server\u2019s answer couldn\u2019t be read.");

std::string structured(const nlohmann::json& content) {
    return testing::FakeOvraServer::structured(content).body;
}

std::size_t residentBytes() {
    return static_cast<std::size_t>(testing::ProcessStats::residentKilobytes(::getpid())) * 1024;
}

std::string nested(int depth, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']');
}

Answer good(const std::string& body) {
    return {200, body};
}

Answer fiftyMegabytes(char c) {
    Answer answer;
    answer.fill = c;
    answer.fillBytes = 50u << 20;
    return answer;
}

// A good presence answer, phone idle, made this many bytes longer by a padding member.
Answer presencePaddedBy(std::size_t bytes) {
    const std::string head =
        R"({"jsonrpc":"2.0","id":1,"result":{"structuredContent":{"phone_live":false,"padding":")";
    Answer answer = good(head + "\"}}}");
    answer.fillBytes = bytes;
    answer.fillAt = head.size();
    return answer;
}
Answer presenceSaying(bool live) {
    return good(structured({{"phone_live", live}}));
}
const std::string emptyListen = structured({{"user_said", nlohmann::json::array()}});
const std::string launchSaid =
    structured({{"user_said", {{{"text", "start claude in web and ask it to fix the tests"}}}}});

struct FaultCase {
    std::string_view name;
    std::string tool; // the call of the second pass that meets the fault
    std::function<Answer()> fault;
    // What the faulty pass leaves: the presence table's row for what the call gave.
    QString status;
    bool phoneLive;
    // How the line under the status starts after the faulty pass: empty where nothing is told (a
    // good presence; a single failed listen).
    QString detail;
    // Only the deadline ends the faulty exchange: the test ends it when the fault is underway
    // rather than waiting the whole bound.
    bool endedByTheDeadline = false;
};

// Pass one: present, phone live. Pass two: the fault. Every later pass: present, phone idle.
class ServerFaults : public CompanionFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Room for a slow, sanitized build to finish a good exchange well within the bound.
    void SetUp() override { timing.requestTimeout = 5000ms; }
};

TEST_P(ServerFaults, TheAppCarriesOnAndTheStatusFollowsTheTable) {
    const auto& c = GetParam();
    FaultyOvraServer faulty([&](const std::string& tool, int earlier) {
        if (tool == c.tool && earlier == 1) {
            // Not before the memory figure has been taken.
            auto answer = c.fault();
            answer.held = true;
            return answer;
        }
        if (tool == "presence") return presenceSaying(earlier < 2);
        return good(emptyListen);
    });
    writeConfig(faulty.url());
    auto& s = start();
    std::vector<std::pair<QString, bool>> seen;
    QObject::connect(&s.serverLink(), &ServerLink::statusMessageChanged,
                     [&] { seen.emplace_back(s.statusMessage(), s.phoneLive()); });
    std::vector<QString> details;
    QObject::connect(&s.serverLink(), &ServerLink::statusDetailChanged,
                     [&] { details.push_back(s.statusDetail()); });

    ASSERT_TRUE(waitFor([&] { return faulty.count(c.tool) >= 2; }, 10000));
    ASSERT_EQ(s.statusMessage(), liveText);
    [[maybe_unused]] const auto before = residentBytes();
    faulty.openGate();
    if (c.endedByTheDeadline) {
        ASSERT_TRUE(waitFor([&] { return faulty.served() >= 1; }, 10000));
        clock.expire(timing.requestTimeout);
    }

    ASSERT_TRUE(waitFor([&] { return faulty.count("presence") >= 5; }, 30000)) << "the passes stopped";
    ASSERT_TRUE(waitFor([&] { return s.statusMessage() == idleText; }, 10000));
    EXPECT_TRUE(s.serverConnected());
    EXPECT_FALSE(s.phoneLive());
    EXPECT_GE(faulty.count("listen"), 3);

    // The faulty pass left its row of the table, then the next pass carried on.
    std::vector<std::pair<QString, bool>> expected{{liveText, true}};
    if (c.status != liveText) expected.emplace_back(c.status, c.phoneLive);
    if (c.status != idleText) expected.emplace_back(idleText, false);
    EXPECT_EQ(std::vector(seen.begin(), seen.begin() + std::min(seen.size(), expected.size())), expected);
    EXPECT_EQ(seen.back().first, idleText);
    // Told while the fault lasted, and gone with it.
    if (c.detail.isEmpty()) {
        EXPECT_TRUE(details.empty()) << details.front().toStdString();
    } else {
        ASSERT_EQ(details.size(), 2U);
        EXPECT_TRUE(details[0].startsWith(c.detail)) << details[0].toStdString();
        EXPECT_EQ(details[1], QString());
    }

#ifndef OVRAMAC_SANITIZED
    // Memory a large reply took is given back, not only freed; on a busy machine that may take
    // a while.
    EXPECT_TRUE(waitFor([&] { return residentBytes() < before + 16 * 1024 * 1024; }, 10000))
        << "resident memory went from " << before << " to " << residentBytes();
#endif
}

Answer withStatus(int status) {
    return {status, structured({{"phone_live", false}})};
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, ServerFaults,
    ::testing::Values(
        FaultCase{"PresenceResetMidBody", "presence",
                  [] {
                      return Answer{200, structured({{"phone_live", false}}), Fault::resetMidBody};
                  },
                  offlineText, true, QString::fromUtf8("Can\u2019t reach 127.0.0.1: ")},
        FaultCase{"PresenceNeverEnds", "presence",
                  [] {
                      return Answer{200, "{\"jsonrpc\":\"2.0\",\"result\":{", Fault::neverEnds};
                  },
                  offlineText, true,
                  QString::fromUtf8("Can\u2019t reach 127.0.0.1: no complete answer within 5 seconds"), true},
        FaultCase{"PresenceLaterThanTheTimeout", "presence",
                  [] {
                      return Answer{200, structured({{"phone_live", false}}), Fault::late, 1h};
                  },
                  offlineText, true,
                  QString::fromUtf8("Can\u2019t reach 127.0.0.1: no complete answer within 5 seconds"), true},
        FaultCase{"Presence401", "presence", [] { return withStatus(401); }, offlineText, true, refusedKey},
        FaultCase{"Presence404", "presence", [] { return withStatus(404); }, offlineText, true,
                  "The server answered HTTP 404."},
        FaultCase{"Presence500", "presence", [] { return withStatus(500); }, offlineText, true,
                  "The server answered HTTP 500."},
        FaultCase{"Presence503", "presence", [] { return withStatus(503); }, offlineText, true,
                  "The server answered HTTP 503."},
        FaultCase{"Presence50MegabytesOfNoise", "presence", [] { return fiftyMegabytes('x'); }, offlineText,
                  true, unreadable},
        FaultCase{"Presence50MegabytesOfJson", "presence", [] { return presencePaddedBy(50u << 20); },
                  offlineText, true, unreadable},
        // Large for this server, yet well within what a reply may be.
        FaultCase{"Presence3MegabytesOfJson", "presence", [] { return presencePaddedBy(3u << 20); }, idleText,
                  false, QString()},
        FaultCase{"PresenceInvalidUtf8", "presence",
                  [] {
                      return good(R"({"result":{"structuredContent":{"phone_live":false,"x":")"
                                  "\xff\xfe"
                                  R"("}}})");
                  },
                  // Repaired to U+FFFD: only the member that held the bytes is spoiled.
                  idleText, false, QString()},
        FaultCase{"PresenceNested10000Deep", "presence", [] { return good(nested(10000, "")); }, offlineText,
                  true, unreadable},
        FaultCase{"PresenceCarrying10000DeepContent", "presence",
                  [] {
                      return good(R"({"result":{"structuredContent":{"phone_live":false,"deep":)" +
                                  nested(10000, "1") + "}}}");
                  },
                  idleText, false, QString()},
        FaultCase{"PresenceCarrying200000DeepContent", "presence",
                  [] {
                      return good(R"({"result":{"structuredContent":{"phone_live":false,"deep":)" +
                                  nested(200000, "1") + "}}}");
                  },
                  idleText, false, QString()},
        // A failed listen is silent: the status from presence stays.
        FaultCase{"ListenResetMidBody", "listen",
                  [] {
                      return Answer{200, launchSaid, Fault::resetMidBody};
                  },
                  liveText, true, QString()},
        FaultCase{"ListenNeverEnds", "listen",
                  [] {
                      return Answer{200, launchSaid, Fault::neverEnds};
                  },
                  liveText, true, QString(), true},
        FaultCase{"Listen500", "listen",
                  [] {
                      return Answer{500, launchSaid};
                  },
                  liveText, true, QString()},
        FaultCase{"Listen50MegabytesOfNoise", "listen", [] { return fiftyMegabytes('{'); }, liveText, true,
                  QString()},
        FaultCase{"ListenInvalidUtf8", "listen",
                  [] {
                      return good(R"({"result":{"structuredContent":{"user_said":[{"text":"start claude )"
                                  "\xc3\x28"
                                  R"("}]}}})");
                  },
                  liveText, true, QString()},
        FaultCase{"ListenNested10000Deep", "listen",
                  [] {
                      return good(R"({"result":{"structuredContent":{"user_said":)" + nested(10000, "") +
                                  "}}}");
                  },
                  liveText, true, QString()},
        // Deep enough that any recursive walk of the reply overflows the stack.
        FaultCase{"ListenNested200000Deep", "listen",
                  [] {
                      return good(R"({"result":{"structuredContent":{"user_said":[{"text":"hi"},)" +
                                  nested(200000, "") + "]}}}");
                  },
                  liveText, true, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// Nobody listens at the address: offline, and back as soon as the server is.
TEST_F(ServerFaults, ARefusedConnectionIsOfflineUntilTheServerComesBack) {
    std::string refused;
    {
        const FaultyOvraServer gone([](const std::string&, int) { return good(emptyListen); });
        refused = gone.url();
    }
    writeConfig(refused);
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.statusMessage() == offlineText; }, 10000));
    EXPECT_FALSE(s.serverConnected());
    FaultyOvraServer back([](const std::string& tool, int) {
        return tool == "presence" ? presenceSaying(false) : good(emptyListen);
    });
    writeConfig(back.url());
    EXPECT_TRUE(waitFor([&] { return s.statusMessage() == idleText && back.count("listen") >= 2; }, 10000));
    EXPECT_TRUE(s.serverConnected());
}

// On real timers, with the bound made two seconds: a presence answer that takes longer is given
// up on at the bound, and the next pass goes on.
TEST_F(ServerFaults, AReplySlowerThanItsBoundIsGivenUp) {
    timing.requestTimeout = 2s;
    FaultyOvraServer slow([](const std::string& tool, int earlier) {
        if (tool == "presence" && earlier == 0)
            return Answer{200, structured({{"phone_live", true}}), Fault::late, 40s};
        return tool == "presence" ? presenceSaying(false) : good(emptyListen);
    });
    writeConfig(slow.url());
    const auto started = std::chrono::steady_clock::now();
    auto& s = start();
    ASSERT_TRUE(waitFor([&] { return s.statusMessage() == offlineText; }, 35000));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 2s);
    EXPECT_LT(waited, 40s);
    EXPECT_FALSE(s.phoneLive());
    EXPECT_TRUE(waitFor([&] { return s.statusMessage() == idleText && slow.count("presence") >= 2; }, 10000));
}

} // namespace
} // namespace ovramac
