#include "ovramac/UnicodeText.h"
#include "ovramac/platform/linux/FreedesktopNotifier.h"

#include "fakes/dbus/FakeNotifications.h"
#include "fixtures/CompanionFixture.h"
#include "fixtures/PrivateBus.h"

#include <QSignalSpy>

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeNotifications;
using testing::FakeOvraServer;
using testing::PrivateBus;
using Shown = testing::RecordingNotifier::Shown;

// What the phone says arrives in one "listen" answer; the notifications are recorded.
class PhoneLaunchNotice : public CompanionFixture {
protected:
    void say(const std::vector<std::string>& texts) {
        server.setScript([this, texts](const FakeOvraServer::Request& r) {
            // exchange() hands back the old value, so the first "listen" gets the texts and later
            // ones get the idle reply. Answering each "listen" with them would repeat the launch
            // and its notification.
            if (r.tool == "listen" && !answered.exchange(true)) return FakeOvraServer::said(texts);
            return FakeOvraServer::idle(r);
        });
        writeConfig();
    }
    void runUntilAnswered() {
        // The flag turns true while the answer is still being put together, before the companion
        // can have read it. The wait therefore also asks for two "presence" requests before the
        // caller checks the outcome.
        ASSERT_TRUE(waitFor([&] { return answered && server.count("presence") >= 2; }, 20000));
    }

    std::atomic<bool> answered{false};
};

struct NoticeCase {
    const char* name;
    const char* spoken;
    bool folderExists;
    std::vector<Shown> shown;
    // Whether the user's shell knows the tool.
    bool toolKnown = true;
};

class PhoneLaunchNotices : public PhoneLaunchNotice, public ::testing::WithParamInterface<NoticeCase> {};

// A launch is told as this computer tells it; any other reply as the phone heard it.
TEST_P(PhoneLaunchNotices, SayWhatCameOfTheMessage) {
    const auto& c = GetParam();
    if (!c.toolKnown) commandLookup.known = std::vector<std::string>{};
    auto web = project("1", "web", "claude");
    // The project stays on the approved list with a path that does not exist, so the launch fails
    // on the folder and not on approval.
    if (!c.folderExists) web.path += "-deleted";
    writeProjects({web});
    say({c.spoken});
    start();
    runUntilAnswered();
    EXPECT_EQ(notifier.shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PhoneLaunchNotices,
    ::testing::Values(
        NoticeCase{"launchWithPrompt",
                   "start claude in web and ask it to fix the tests",
                   true,
                   {{"Started Claude Code in web", "fix the tests"}}},
        NoticeCase{"launchWithoutPrompt", "open web", true, {{"Started Claude Code in web", ""}}},
        NoticeCase{"folderGone",
                   "start claude in web",
                   false,
                   {{"Couldn\u2019t open web. Check that the folder still exists.", ""}}},
        NoticeCase{"toolMissing",
                   "start codex in web and ask it to fix the tests",
                   true,
                   {{"Codex isn\u2019t installed on this computer.", ""}},
                   false},
        // Named here as the phone named it; the phone hears its own sentence, as before.
        NoticeCase{
            "notApproved", "launch codex in the billing repo", true, {{"Not approved: billing repo", ""}}},
        NoticeCase{"notACommand", "what time is it", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhoneLaunchNotice, ALaunchFromThePanelIsNotNotifiedButListed) {
    writeProjects({project("1", "web", "claude")});
    auto& s = start();
    ASSERT_TRUE(QCoro::waitFor(s.launchProject(s.projects()[0], std::nullopt, std::string("tidy up"))));
    EXPECT_TRUE(notifier.shown.empty());
    ASSERT_EQ(s.launcher().recentLaunches().size(), 1U);
    const auto& recent = s.launcher().recentLaunches()[0];
    EXPECT_EQ(recent.project, "web");
    EXPECT_EQ(recent.tool, "Claude Code");
    EXPECT_EQ(recent.prompt, "tidy up");
    EXPECT_FALSE(recent.fromPhone);
    EXPECT_TRUE(recent.time.isValid());
}

TEST_F(PhoneLaunchNotice, TheSettingTurnsThemOffAndIsKept) {
    settings.setBool("notifyOnPhoneLaunches", false);
    writeProjects({project("1", "web", "claude")});
    say({"open web"});
    auto& s = start();
    EXPECT_FALSE(s.notifyOnPhoneLaunches());
    runUntilAnswered();
    EXPECT_TRUE(notifier.shown.empty());
    // Still listed, and marked as the phone's.
    ASSERT_EQ(s.launcher().recentLaunches().size(), 1U);
    EXPECT_TRUE(s.launcher().recentLaunches()[0].fromPhone);
    s.setNotifyOnPhoneLaunches(true);
    EXPECT_EQ(settings.boolValue("notifyOnPhoneLaunches"), true);
}

TEST_F(PhoneLaunchNotice, ALongPromptIsShortenedInTheNoticeAndTheList) {
    writeProjects({project("1", "web", "claude")});
    std::string prompt;
    for (int i = 0; i < 60; ++i)
        prompt += "caf\u00e9 ";
    prompt += "done";
    say({"start claude in web and ask it to " + prompt});
    auto& s = start();
    runUntilAnswered();
    ASSERT_EQ(notifier.shown.size(), 1U);
    const auto& body = notifier.shown[0].body;
    EXPECT_EQ(UnicodeText::characterCount(body), 200U);
    EXPECT_EQ(body, prompt.substr(0, body.size() - 3) + "\u2026");
    ASSERT_EQ(s.launcher().recentLaunches().size(), 1U);
    const auto listed = s.launcher().recentLaunches()[0].prompt;
    EXPECT_EQ(listed.size(), 80);
    EXPECT_TRUE(listed.endsWith(QString::fromUtf8("\u2026")));
    EXPECT_TRUE(QString::fromStdString(prompt).startsWith(listed.chopped(1)));
}

TEST_F(PhoneLaunchNotice, TheRecentListKeepsTheLastTenNewestFirst) {
    writeProjects({project("1", "web", "claude"), project("2", "api", "codex")});
    auto& s = start();
    QSignalSpy changed(&s.launcher(), &Launcher::recentLaunchesChanged);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(
            QCoro::waitFor(s.launchProject(s.projects()[i % 2], std::nullopt, "task " + std::to_string(i))));
    EXPECT_EQ(changed.count(), 12);
    ASSERT_EQ(s.launcher().recentLaunches().size(), Launcher::recentLaunchLimit);
    EXPECT_EQ(s.launcher().recentLaunches().front().prompt, "task 11");
    EXPECT_EQ(s.launcher().recentLaunches().front().project, "api");
    EXPECT_EQ(s.launcher().recentLaunches().front().tool, "Codex");
    EXPECT_EQ(s.launcher().recentLaunches().back().prompt, "task 2");
}

// Refused at once, or taken and refused later by the service.
class UnshownNotice : public PhoneLaunchNotice, public ::testing::WithParamInterface<bool> {};

TEST_P(UnshownNotice, IsHandedToTheTray) {
    const bool later = GetParam();
    notifier.shows = later;
    notifier.refusesLater = later;
    writeProjects({project("1", "web", "claude")});
    say({"open web"});
    auto& s = start();
    QSignalSpy unshown(&s, &Companion::notificationUnshown);
    runUntilAnswered();
    ASSERT_TRUE(waitFor([&] { return unshown.count() >= 1; }, 20000));
    ASSERT_EQ(unshown.count(), 1);
    EXPECT_EQ(unshown[0][0].toString(), "Started Claude Code in web");
    EXPECT_EQ(unshown[0][1].toString(), "");
}

INSTANTIATE_TEST_SUITE_P(AtOnceOrLater, UnshownNotice, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "later" : "atOnce"; });

// The real notifier against a notification service on a private bus.
class FreedesktopNotices : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()); }

    PrivateBus bus;
};

TEST_F(FreedesktopNotices, ReachTheServiceWithTheirText) {
    for (const bool markup : {false, true}) {
        // Made afresh in each round and destroyed at its end, so the next round can register its
        // own on the same bus.
        FakeNotifications service(bus.connect(), markup);
        ASSERT_TRUE(service.registered());
        FreedesktopNotifier notifier(bus.connect());
        ASSERT_TRUE(notifier.notify("Started Claude Code in R&D on your Mac.", "fix <b>a</b> & b"));
        ASSERT_TRUE(notifier.notify("Second", ""));
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown().size() == 2; }, 20000)) << markup;
        const auto& first = service.shown()[0];
        EXPECT_EQ(first.application, "OvraMac");
        EXPECT_EQ(first.summary, markup ? "Started Claude Code in R&amp;D on your Mac."
                                        : "Started Claude Code in R&D on your Mac.");
        // A prompt is never read as markup.
        EXPECT_EQ(first.body, markup ? "fix &lt;b&gt;a&lt;/b&gt; &amp; b" : "fix <b>a</b> & b");
        EXPECT_EQ(service.shown()[1].summary, "Second");
    }
}

// The program that answers may change while the app runs: what it reads is asked of each one.
TEST_F(FreedesktopNotices, AReplacedServiceIsAskedWhatItReads) {
    // One notifier spans both services. The inner block ends the plain one before the other
    // registers, and a markup answer remembered from the first would leave the second text
    // unescaped.
    FreedesktopNotifier notifier(bus.connect());
    {
        FakeNotifications plain(bus.connect(), false);
        ASSERT_TRUE(plain.registered());
        ASSERT_TRUE(notifier.notify("First", "<a href='x'>link</a>"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return plain.shown().size() == 1; }, 20000));
        EXPECT_EQ(plain.shown()[0].body, "<a href='x'>link</a>");
    }
    FakeNotifications markup(bus.connect(), true);
    ASSERT_TRUE(markup.registered());
    ASSERT_TRUE(notifier.notify("Second", "<img src='file:///etc/passwd'>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return markup.shown().size() == 1; }, 20000));
    EXPECT_EQ(markup.shown()[0].body, "&lt;img src='file:///etc/passwd'&gt;");
}

// Where the service shows actions, a notification offers its button and what a click on it does,
// each run only when picked and once; a closed one is forgotten; a service without actions is
// offered none.
TEST_F(FreedesktopNotices, OfferTheirActionsWhereTheServiceShowsActions) {
    for (const bool actions : {false, true}) {
        FakeNotifications service(bus.connect(), false, actions);
        ASSERT_TRUE(service.registered());
        FreedesktopNotifier notifier(bus.connect());
        int attached = 0;
        int openedAgain = 0;
        int other = 0;
        ASSERT_TRUE(notifier.notify("Started Claude Code in web", "",
                                    {"Open Again", [&] { ++openedAgain; }, [&] { ++attached; }, "Attach"}));
        ASSERT_TRUE(notifier.notify("Started Codex in api", "", {"Open Again", [&] { ++other; }}));
        ASSERT_TRUE(notifier.notify("Plain", ""));
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown().size() == 3; }, 20000)) << actions;
        EXPECT_EQ(service.shown()[0].actions,
                  actions ? QStringList({"default", "Attach", "button", "Open Again"}) : QStringList())
            << actions;
        EXPECT_EQ(service.shown()[1].actions,
                  actions ? QStringList({"button", "Open Again"}) : QStringList());
        EXPECT_TRUE(service.shown()[2].actions.isEmpty());
        if (!actions) continue;
        // A click on the second one, which offers only its button: nothing starts.
        service.invoke(2);
        service.invoke(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return attached == 1; }, 20000));
        // Closed, or picked already: picking it again does nothing, nor does one that offers none.
        service.close(2);
        service.invoke(2, "button");
        service.invoke(1, "button");
        service.invoke(3);
        // Signals arrive in order: once a later one has acted, those before it were handled.
        int last = 0;
        ASSERT_TRUE(notifier.notify("Last", "", {"Open Again", [&] { ++last; }}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown().size() == 4; }, 20000));
        service.invoke(4, "button");
        ASSERT_TRUE(QTest::qWaitFor([&] { return last == 1; }, 20000));
        EXPECT_EQ(attached, 1);
        EXPECT_EQ(openedAgain, 0);
        EXPECT_EQ(other, 0);
    }
}

// Nothing is claimed shown that no service showed: with no service, or one that refuses it, it is
// told as unshown; without a bus at all it may be refused at once.
TEST_F(FreedesktopNotices, WithoutAServiceNothingIsClaimed) {
    FreedesktopNotifier notifier(bus.connect());
    std::vector<Shown> unshown;
    notifier.setUnshown([&](const std::string& summary, const std::string& body) {
        unshown.push_back({summary, body});
    });
    ASSERT_TRUE(notifier.notify("Started Claude Code in web on your Mac.", "fix it"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return unshown.size() == 1; }, 20000));
    EXPECT_EQ(unshown[0], (Shown{"Started Claude Code in web on your Mac.", "fix it"}));
    {
        FakeNotifications refusing(bus.connect(), false);
        ASSERT_TRUE(refusing.registered());
        refusing.refuses = true;
        ASSERT_TRUE(notifier.notify("Started Codex in api on your Mac.", ""));
        ASSERT_TRUE(QTest::qWaitFor([&] { return unshown.size() == 2; }, 20000));
        EXPECT_EQ(unshown[1], (Shown{"Started Codex in api on your Mac.", ""}));
        EXPECT_TRUE(refusing.shown().empty());
    }
    bus.stop();
    if (notifier.notify("Started Claude Code in web on your Mac.", "")) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return unshown.size() == 3; }, 20000));
    }
}

} // namespace
} // namespace ovramac
