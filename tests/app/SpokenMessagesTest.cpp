/*
 * Feeds scripted listen answers to the running loop and checks which terminals it opens and what
 * it says back. A test stores projects and config, scripts the server and only then starts the
 * app. The loop turns the texts into launches, recorded in processes.detached, and into status and
 * tell calls, which replies() collects in the order sent. The answered flag is shared by the
 * server script and the test: the script sets it when it hands out messages, and runUntilQuiet
 * waits for it. The later tests check the limits on what large or broken answers can cause.
 */
#include "fixtures/CompanionFixture.h"

#include "ovramac/TerminalLauncher.h"

namespace ovramac {
namespace {

using testing::CompanionFixture;
using testing::FakeOvraServer;

// One "listen" answer, then silence.
class SpokenMessages : public CompanionFixture {
protected:
    void answerOnce(const nlohmann::json& userSaid) {
        // userSaid is captured by value because the script runs long after answerOnce has
        // returned.
        server.setScript([this, userSaid](const FakeOvraServer::Request& r) {
            // exchange returns the old value while setting the flag, so it gives false exactly
            // once. The first listen gets the messages and later ones fall through to idle.
            if (r.tool == "listen" && !answered.exchange(true))
                return FakeOvraServer::structured({{"user_said", userSaid}});
            return FakeOvraServer::idle(r);
        });
    }
    // The replies sent after the first listen, as (tool, arguments).
    std::vector<std::pair<std::string, nlohmann::json>> replies() const {
        std::vector<std::pair<std::string, nlohmann::json>> found;
        for (const auto& r : server.requests())
            if (r.tool == "status" || r.tool == "tell") found.emplace_back(r.tool, r.arguments);
        return found;
    }
    void runUntilQuiet() {
        // answered turns true when the messages are handed out, before the app has acted on them.
        // Waiting for two presence requests as well gives the loop time to launch and reply.
        ASSERT_TRUE(waitFor([&] { return answered && server.count("presence") >= 2; }));
    }

    std::atomic<bool> answered{false};
};

// Builds the user_said array in the shape the server uses: texts({"open web"}) gives [{"text":
// "open web"}].
nlohmann::json texts(std::initializer_list<const char*> spoken) {
    auto items = nlohmann::json::array();
    for (const auto* text : spoken)
        items.push_back({{"text", text}});
    return items;
}

// Expected arguments of one tell call. Its session is "Mac" whatever the project, while status
// calls carry the project's name.
nlohmann::json tell(const std::string& sentence) {
    return {{"spoken", sentence}, {"session", "Mac"}};
}

TEST_F(SpokenMessages, TwoLaunchCommandsOpenTwoTerminalsAndReplyInOrder) {
    const auto web = project("1", "web", "claude");
    const auto app = project("2", "My App", "codex");
    writeProjects({web, app});
    writeConfig();
    // The first text names an agent and a task. The second names only the project, in lower case,
    // so the match must ignore case and the agent must come from the project, here codex.
    answerOnce(texts({"start claude in web and ask it to fix the tests", "open my app"}));
    auto& s = start();
    runUntilQuiet();

    ASSERT_EQ(processes.detached.size(), 2U);
    // arguments[1] holds the script line. Only the words after "ask it to" become the prompt, in
    // single quotes; the second launch has none, so its command ends at the agent's name.
    EXPECT_EQ(processes.detached[0].arguments[1],
              MacTerminalProgram::appleScriptLine("cd '" + web.path + "' && claude 'fix the tests'"));
    EXPECT_EQ(processes.detached[1].arguments[1],
              MacTerminalProgram::appleScriptLine("cd '" + app.path + "' && codex"));
    // Status comes before tell for one launch, and both come before anything about the next, so
    // the user hears the launches in the order they were spoken.
    EXPECT_EQ(replies(), (std::vector<std::pair<std::string, nlohmann::json>>{
                             {"status", {{"doing", "starting Claude Code"}, {"session", "web"}}},
                             {"tell", tell("Started Claude Code in web on your Mac.")},
                             {"status", {{"doing", "starting Codex"}, {"session", "My App"}}},
                             {"tell", tell("Started Codex in My App on your Mac.")},
                         }));
    // Only the latest launch is kept, in a shorter form than the spoken sentence.
    EXPECT_EQ(s.lastLaunched(), "Started Codex in My App");
}

TEST_F(SpokenMessages, AFolderThatIsGoneIsToldAndNotShown) {
    auto gone = project("1", "web", "claude");
    // The project stays approved under its name, but its path now leads to a folder that does not
    // exist.
    gone.path += "-deleted";
    writeProjects({gone});
    writeConfig();
    answerOnce(texts({"start claude in web"}));
    auto& s = start();
    runUntilQuiet();
    EXPECT_TRUE(processes.detached.empty());
    // No status call precedes the tell, so the folder is found to be gone before any start is
    // announced.
    EXPECT_EQ(
        replies(),
        (std::vector<std::pair<std::string, nlohmann::json>>{
            {"tell", tell("Couldn\u2019t open web on your Mac. Check that the folder still exists.")}}));
    EXPECT_EQ(s.lastLaunched(), std::nullopt);
}

TEST_F(SpokenMessages, ACommandForAnUnapprovedFolderIsTold) {
    writeProjects({project("1", "web", "claude")});
    writeConfig();
    // The second text is not a command and must get no reply at all, so two texts lead to one
    // tell.
    answerOnce(texts({"launch codex in the billing repo", "what time is it"}));
    start();
    runUntilQuiet();
    EXPECT_TRUE(processes.detached.empty());
    EXPECT_EQ(replies(),
              (std::vector<std::pair<std::string, nlohmann::json>>{
                  {"tell", tell("That project isn\u2019t in your approved Ovra Mac folders yet. Approve it "
                                "in the menu bar app first.")}}));
}

// Through the loop: a question about an agent is answered in order with the launches around it,
// and starts nothing, with following off and on.
class FollowPhrasesInTheLoop : public SpokenMessages, public ::testing::WithParamInterface<bool> {};

TEST_P(FollowPhrasesInTheLoop, AreAnsweredBetweenLaunchesAndStartNothing) {
    const bool following = GetParam();
    settings.setBool("followAgents", following);
    writeProjects({project("1", "web", "claude")});
    writeConfig();
    // The last text contains the word "start" but is meant for a running agent. It must be
    // answered like the first one and not be taken for a launch.
    answerOnce(texts({"how is web going", "open web", "tell claude in web to start over"}));
    start();
    runUntilQuiet();
    // Both questions get the same answer within a run, even the one that comes after web was
    // opened.
    const auto answer = following ? "Nothing is running in web." : "Following agents is off on your Mac.";
    EXPECT_EQ(replies(), (std::vector<std::pair<std::string, nlohmann::json>>{
                             {"tell", tell(answer)},
                             {"status", {{"doing", "starting Claude Code"}, {"session", "web"}}},
                             {"tell", tell("Started Claude Code in web on your Mac.")},
                             {"tell", tell(answer)},
                         }));
    EXPECT_EQ(processes.detached.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Following, FollowPhrasesInTheLoop, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "On" : "Off"); });

TEST_F(SpokenMessages, ACommandWithNoProjectsApprovedSaysSo) {
    // No projects are stored here, which has its own sentence, different from the one for a folder
    // outside the approved list.
    writeConfig();
    answerOnce(texts({"start claude in web"}));
    start();
    runUntilQuiet();
    EXPECT_EQ(replies(),
              (std::vector<std::pair<std::string, nlohmann::json>>{
                  {"tell", tell("No project folders are approved in Ovra Mac yet. Add one in the menu bar "
                                "app first.")}}));
}

// launches is the number of terminals the answer must open; name becomes the test's name.
struct MalformedCase {
    std::string_view name;
    nlohmann::json userSaid;
    std::size_t launches;
};

class MalformedMessages : public SpokenMessages, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedMessages, AreSkippedAsTheyShouldBe) {
    writeProjects({project("1", "web", "claude")});
    writeConfig();
    answerOnce(GetParam().userSaid);
    start();
    runUntilQuiet();
    EXPECT_EQ(processes.detached.size(), GetParam().launches);
}

// A plain string among the objects voids the whole array, even the good entry beside it. An object
// whose text is a number or absent is only skipped, so the good entry after two of those still
// launches once.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MalformedMessages,
    ::testing::Values(
        MalformedCase{"ObjectAndString", nlohmann::json::array({{{"text", "open web"}}, "open web"}), 0},
        MalformedCase{"NotAnArray", nlohmann::json{{"text", "open web"}}, 0},
        MalformedCase{"EmptyArray", nlohmann::json::array(), 0},
        MalformedCase{
            "NumberTextAndEmptyObjectSkipped",
            nlohmann::json::array({{{"text", 5}}, nlohmann::json::object(), {{"text", "open web"}}}), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpokenMessages, AMarkedTextLaunchesInTheFirstProject) {
    const auto web = project("1", "web", "gemini");
    writeProjects({web, project("2", "api", "codex")});
    writeConfig();
    // The marker is cut off and the rest becomes the prompt. The text names no project, so the
    // first approved one is used: web with gemini, not api with codex. Gemini takes its prompt
    // after -i.
    answerOnce(texts({"[AUTO_LAUNCH] the login page is broken"}));
    auto& s = start();
    runUntilQuiet();
    ASSERT_EQ(processes.detached.size(), 1U);
    EXPECT_EQ(
        processes.detached[0].arguments[1],
        MacTerminalProgram::appleScriptLine("cd '" + web.path + "' && gemini -i 'the login page is broken'"));
    EXPECT_EQ(s.lastLaunched(), "Started Gemini CLI in web");
}

// A hostile or broken server: what one answer, and one minute, can start is bounded.
class FloodedAnswers : public SpokenMessages {
protected:
    // Runs before each test body, so the one approved project and the config are stored before
    // start().
    void SetUp() override {
        web = project("1", "web", "claude");
        writeProjects({web});
        writeConfig();
    }
    // Keeps only the spoken sentences, which lets the tests below ignore the status call sent for
    // a launch.
    std::vector<std::string> tells() const {
        std::vector<std::string> spoken;
        for (const auto& [tool, arguments] : replies())
            if (tool == "tell") spoken.push_back(arguments["spoken"]);
        return spoken;
    }
    // Makes texts that differ by their number, so they do not count as repeats of each other:
    // numbered("open web", 3, 6) gives "open web 6", "open web 7" and "open web 8".
    static std::vector<std::string> numbered(const std::string& text, int count, int from = 0) {
        std::vector<std::string> texts;
        for (int i = from; i < from + count; ++i)
            texts.push_back(text + " " + std::to_string(i));
        return texts;
    }
    ApprovedProject web;
};

TEST_F(FloodedAnswers, TheSameLaunchAThousandTimesStartsOnce) {
    server.setScript([this](const FakeOvraServer::Request& r) {
        if (r.tool == "listen" && !answered.exchange(true))
            return FakeOvraServer::said(std::vector<std::string>(1000, "open web"));
        return FakeOvraServer::idle(r);
    });
    start();
    runUntilQuiet();
    EXPECT_EQ(processes.detached.size(), 1U);
    // The 999 repeats are dropped without a word; no sentence about skipped launches follows.
    EXPECT_EQ(tells(), std::vector<std::string>{"Started Claude Code in web on your Mac."});
}

TEST_F(FloodedAnswers, AThousandLaunchesStartThreeAndSayHowManyWereSkipped) {
    server.setScript([this](const FakeOvraServer::Request& r) {
        if (r.tool == "listen" && !answered.exchange(true))
            return FakeOvraServer::said(numbered("open web", 1000));
        return FakeOvraServer::idle(r);
    });
    start();
    runUntilQuiet();
    EXPECT_EQ(processes.detached.size(), 3U);
    // Of 1000 different texts 3 start, which leaves 997 for the single closing sentence.
    EXPECT_EQ(tells(),
              (std::vector<std::string>{
                  "Started Claude Code in web on your Mac.", "Started Claude Code in web on your Mac.",
                  "Started Claude Code in web on your Mac.",
                  "Skipped 997 launches: Ovra Mac starts at most 3 per message and 10 per minute."}));
}

TEST_F(FloodedAnswers, NoMoreThanTenLaunchesAMinute) {
    std::atomic<int> listens{0};
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "listen") {
            const int n = listens++;
            // Four answers carry three texts each, numbered 0 to 11 with no overlap, so no text is
            // dropped as a repeat. The first three answers use 9 of the 10 launches; the fourth
            // starts 1 and skips 2.
            if (n < 4) return FakeOvraServer::said(numbered("open web", 3, n * 3));
            // Set only from the fifth listen on, so the wait cannot end before all four answers
            // were handed out.
            answered = true;
        }
        return FakeOvraServer::idle(r);
    });
    start();
    ASSERT_TRUE(waitFor([&] { return answered && server.count("presence") >= 6; }, 10000));
    EXPECT_EQ(processes.detached.size(), 10U);
    // back() on an empty vector is undefined, so the test stops here if nothing was said.
    ASSERT_FALSE(tells().empty());
    EXPECT_EQ(tells().back(), "Skipped 2 launches: Ovra Mac starts at most 3 per message and 10 per minute.");
}

TEST_F(FloodedAnswers, RepliesAreBoundedAndTheNextPassComes) {
    server.setScript([this](const FakeOvraServer::Request& r) {
        if (r.tool == "listen" && !answered.exchange(true))
            return FakeOvraServer::said(numbered("start the billing repo", 200));
        return FakeOvraServer::idle(r);
    });
    start();
    runUntilQuiet();
    EXPECT_TRUE(processes.detached.empty());
    // Without a bound, 200 refused texts would mean 200 tell calls before the loop could go on.
    EXPECT_EQ(tells().size(), 4U);
}

TEST_F(FloodedAnswers, AnIllFormedMessageSpoilsOnlyItself) {
    server.setScript([this](const FakeOvraServer::Request& r) {
        // The body is written by hand because nlohmann's dump throws on bytes that are not UTF-8.
        // The middle piece is an ordinary literal, since a raw one would keep \xff as four
        // characters.
        if (r.tool == "listen" && !answered.exchange(true))
            return FakeOvraServer::Reply{200, R"({"jsonrpc":"2.0","id":1,"result":{"structuredContent":)"
                                              R"({"user_said":[{"text":")"
                                              "open \xff\xfe web"
                                              R"("},{"text":"open web"}]}}})"};
        return FakeOvraServer::idle(r);
    });
    start();
    runUntilQuiet();
    // Both launch: the repaired text still names web.
    EXPECT_EQ(processes.detached.size(), 2U);
}

TEST_F(FloodedAnswers, AnOverlongInstructionIsCutAndTheReplySaysSo) {
    const std::string instruction(40000, 'x');
    server.setScript([&](const FakeOvraServer::Request& r) {
        if (r.tool == "listen" && !answered.exchange(true))
            return FakeOvraServer::said({"start claude in web and ask it to " + instruction});
        return FakeOvraServer::idle(r);
    });
    start();
    runUntilQuiet();
    ASSERT_EQ(processes.detached.size(), 1U);
    // The closing quote directly after the x's shows that the shortened prompt is still a complete
    // quoted word for the shell.
    EXPECT_NE(processes.detached[0].arguments[1].find(
                  instruction.substr(0, TerminalLauncher::maximumPromptBytes) + "'"),
              std::string::npos);
    EXPECT_EQ(tells(),
              std::vector<std::string>{"Started Claude Code in web on your Mac. Your instruction was too "
                                       "long, so only its beginning was passed on."});
}

} // namespace
} // namespace ovramac
