/*
 * Runs the real `ovramac hook` program as a child process against a socket served inside the test
 * process, and checks what the child prints, how it exits and what the signal hub remembers. The
 * hub issues a token, the child receives it through its environment, and the event travels over
 * the socket to `Program::answer` and from there into the hub. Both ends find the same socket
 * because the child inherits the temporary home and runtime folder. Server and test share one
 * thread, so waiting for the child has to keep the Qt event loop turning.
 */
#include "ovramac/AgentSignalSettings.h"
#include "ovramac/PermissionAnswer.h"
#include "ovramac/app/Companion.h"
#include "ovramac/cli/InstanceLock.h"
#include "ovramac/cli/InstanceServer.h"
#include "ovramac/cli/LiveCommandTarget.h"
#include "ovramac/cli/Program.h"

#include "fakes/TestCompanionServices.h"
#include "fixtures/ScopedEnvironment.h"
#include "fixtures/TempDir.h"

#include <QProcess>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace ovramac {
namespace {

using testing::ScopedEnvironment;
using testing::TempDir;

constexpr auto hookLaunch = "0123456789abcdef0123456789abcdef";

// Only a permission request carries a tool and its input; the hub later shows that command, "npm
// test", as the signal's text. Other events end after the name, as in
// {"session_id":"s1","hook_event_name":"PostToolUse"}.
std::string hookInput(std::string_view event) {
    std::string json = R"({"session_id":"s1","hook_event_name":")" + std::string(event) + R"(")";
    if (event == "PermissionRequest") json += R"(,"tool_name":"Bash","tool_input":{"command":"npm test"})";
    return json + "}";
}

// What a hook process printed and how it ended.
struct HookRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A home and runtime folder of the test's own, set before anything looks at them.
struct HookHome {
    // As a base class this is constructed before the fixture's own members, so the services, the
    // socket path and the child process all see the temporary folders.
    HookHome() {
        std::filesystem::create_directories(home / "run");
        // The XDG specification wants the runtime folder to be accessible to its owner alone.
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        environment.set("HOME", home.path());
        environment.set("XDG_RUNTIME_DIR", home / "run");
    }
    TempDir home;
    ScopedEnvironment environment;
};

// A running instance in a home of its own: the state object answering the real socket, and the
// real program run as an agent runs its hook.
class HookVerbTest : public ::testing::Test, protected HookHome {
protected:
    ~HookVerbTest() override {
        // The hook ends before the instance it waits on.
        if (hook) hook->kill(), hook->waitForFinished();
    }

    // Listens on the instance's socket, as a started instance does.
    void listen() {
        // The handler runs when the event loop delivers a connection, so nothing is answered while
        // the test blocks.
        server.emplace(socketPath, [this](std::vector<std::string> arguments) {
            return Program::answer(std::move(arguments), target, {});
        });
        ASSERT_TRUE(server->listen()) << server->error().toStdString();
    }

    // Starts `ovramac hook <words>` with `token` in its environment and `input` on standard input.
    void startHook(const QStringList& words, const std::optional<std::string>& token,
                   const std::string& input) {
        hook = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        const auto variable = QString::fromStdString(std::string(AgentSignalSettings::tokenVariable));
        // A token inherited from the environment the tests run in would otherwise reach the child
        // and spoil the case without one.
        env.remove(variable);
        if (token) env.insert(variable, QString::fromStdString(*token));
        hook->setProcessEnvironment(env);
        hook->start(QStringLiteral(OVRAMAC_BINARY), QStringList{QStringLiteral("hook")} + words);
        ASSERT_TRUE(hook->waitForStarted(10000));
        hook->write(QByteArray::fromStdString(input));
        // Closing the channel gives the child its end of input, so it can tell that the event is
        // complete.
        hook->closeWriteChannel();
    }
    // Waits for the hook to end, serving the socket meanwhile.
    HookRun ended() {
        // Turns the event loop while waiting; `waitForFinished` would block this thread, and the
        // server could not answer the child it waits for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return hook->state() == QProcess::NotRunning; }, 30000));
        // A crashed child has no meaningful exit code, so it is reported as -1 and cannot pass for
        // a clean 0.
        return {hook->exitStatus() == QProcess::NormalExit ? hook->exitCode() : -1,
                hook->readAllStandardOutput().toStdString(), hook->readAllStandardError().toStdString()};
    }
    // The request the hook made, once it is waiting.
    std::uint64_t waitingRequest() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hub().waiting().empty(); }, 30000));
        // A failed EXPECT does not stop the test, so a timeout returns 0 here instead of reading
        // the front of an empty list.
        return hub().waiting().empty() ? 0 : hub().waiting().front().id;
    }
    AgentSignals& hub() { return state.agentSignals(); }

    // Declaration order matters from here on: the state is built from the services, the target
    // refers to the state, and the token is issued by the state's hub. Destruction runs in
    // reverse, so the server goes before the target its handler uses.
    testing::TestCompanionServices services{home.path()};
    Companion state{services.services()};
    LiveCommandTarget target{state};
    const QString socketPath = InstanceLock(Program::ovraFolder(home.path())).socketPath();
    std::optional<InstanceServer> server;
    std::string token = hub().issue(hookLaunch, home / "web", SupportedAgentTool::claude);
    std::unique_ptr<QProcess> hook;
};

TEST_F(HookVerbTest, APermissionRequestAnsweredFromThePhonePrintsTheAnswer) {
    listen();
    startHook({"claude", "PermissionRequest"}, token, hookInput("PermissionRequest"));
    const auto id = waitingRequest();
    EXPECT_EQ(hub().waiting().front().signal.text, "npm test");
    EXPECT_EQ(hub().answer(id, PermissionAnswer{true}), AgentSignals::Answered::answered);
    const auto run = ended();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, *PermissionAnswer{true}.hookOutput(SupportedAgentTool::claude));
    EXPECT_EQ(run.err, "");
}

TEST_F(HookVerbTest, ARequestWithdrawnMeanwhilePrintsNothing) {
    listen();
    startHook({"claude", "PermissionRequest"}, token, hookInput("PermissionRequest"));
    const auto id = waitingRequest();
    // Answered at the desk: the tool ran.
    hub().takeHook(token, SupportedAgentTool::claude, "PostToolUse", hookInput("PostToolUse"),
                   [](std::string) {});
    const auto run = ended();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // The later PostToolUse with the same token withdrew the request, so an answer from the phone
    // now finds nothing to act on.
    EXPECT_EQ(hub().answer(id, PermissionAnswer{true}), AgentSignals::Answered::gone);
}

struct QuietCase {
    const char* name;
    enum class Fault { refusedToken, noToken, noInstance, notJson } fault;
};

class HookVerbQuietTest : public HookVerbTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(HookVerbQuietTest, PrintsNothingAndEndsWithZero) {
    using Fault = QuietCase::Fault;
    const auto fault = GetParam().fault;
    if (fault != Fault::noInstance) listen();
    std::optional<std::string> presented = token;
    // Keeps the real token's length, so the refusal rests on its characters and not on its size.
    if (fault == Fault::refusedToken) presented = std::string(token.size(), 'f');
    if (fault == Fault::noToken) presented.reset();
    startHook({"claude", "PermissionRequest"}, presented,
              fault == Fault::notJson ? "not json" : hookInput("PermissionRequest"));
    const auto run = ended();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // A quiet exit alone would not show that the event was dropped, so the hub must also hold no
    // waiting request and no signal for this launch.
    EXPECT_TRUE(hub().waiting().empty());
    EXPECT_FALSE(hub().latest(hookLaunch));
}

// The name becomes the test's suffix, as in `PrintsNothingAndEndsWithZero/noToken`, so it has to
// be unique and made of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Faults, HookVerbQuietTest,
                         ::testing::Values(QuietCase{"refusedToken", QuietCase::Fault::refusedToken},
                                           QuietCase{"noToken", QuietCase::Fault::noToken},
                                           QuietCase{"noInstance", QuietCase::Fault::noInstance},
                                           QuietCase{"notJson", QuietCase::Fault::notJson}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HookVerbTest, CodexsNotificationComesAsAnArgumentAndEndsAtOnce) {
    listen();
    // A launch of its own, apart from the fixture's Claude token, so the signal looked up below
    // can only come from this notification.
    const auto codexToken =
        hub().issue("fedcba9876543210fedcba9876543210", home / "api", SupportedAgentTool::codex);
    // Its standard input stays open, as an agent's terminal would: the argument is the event.
    hook = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromStdString(std::string(AgentSignalSettings::tokenVariable)),
               QString::fromStdString(codexToken));
    hook->setProcessEnvironment(env);
    hook->start(QStringLiteral(OVRAMAC_BINARY),
                {"hook", "codex", "notify",
                 R"({"type":"agent-turn-complete","thread-id":"t1","last-assistant-message":"Done."})"});
    ASSERT_TRUE(hook->waitForStarted(10000));
    // The write channel is still open here, so a program that read standard input to its end would
    // hang until the 30-second wait fails.
    const auto run = ended();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    const auto latest = hub().latest("fedcba9876543210fedcba9876543210");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->kind, AgentSignal::Kind::finished);
    EXPECT_EQ(latest->text, "Done.");
}

} // namespace
} // namespace ovramac
