#pragma once

#include "RealAgentWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovramac::testing {

// A permission request answered from the phone, in a project of its own.
struct PhoneAnswer {
    std::string label;
    std::string project;
    std::string said;
    std::string heard;
    bool runs;
    // The turn's last message once answered; none where a refusal ends the turn.
    std::string lastMessage = "Ran it.";
    friend void PrintTo(const PhoneAnswer& c, std::ostream* out) { *out << c.label; }
};

// The cases of one agent program: one app (a World) for all of them, since a cold start of the
// app and its tmux each time would cost more than the cases. Each case has a project of its own,
// so what one leaves behind never answers for another.
template <class World> class RealAgentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto programs = installedAgentPrograms();
        if (!World::installedIn(programs)) return;
        world = std::make_unique<World>(programs);
        started = world->start();
    }
    static void TearDownTestSuite() { world.reset(); }

    void SetUp() override {
        if (!world) GTEST_SKIP() << "the real agents stage runs these, with OVRAMAC_AGENT_PROGRAMS set";
        ASSERT_TRUE(started) << world->instance.errors();
        m_toldBefore = world->phone.told().size();
    }
    void TearDown() override {
        if (!world) return;
        if (HasFailure())
            std::cout << "phone heard: " << ::testing::PrintToString(world->phone.told()) << "\n"
                      << "instance said: " << world->instance.errors() << "\n"
                      << "agents: " << world->instance.run({"agents", "--json"}).out << "\n";
        for (const auto& project : m_launched)
            world->closeWindowOf(project);
    }

    static std::string who(const std::string& project) { return std::string(World::name) + " in " + project; }
    static std::string finished(const std::string& project) { return who(project) + " finished"; }

    // The phone heard the (`skip`+1st) end of a turn in `project` told with the agent's own last
    // message; gives when the server had it.
    std::optional<FakePhone::Told> expectFinished(const std::string& project, const std::string& message,
                                                  std::size_t skip = 0) const {
        auto end = world->phone.awaitToldStarting(finished(project) + ": ", std::chrono::seconds(90), skip);
        EXPECT_TRUE(end) << world->screenOf(project);
        if (end) {
            // One full stop ends the sentence, the message's own where it has one.
            const bool stops = message.ends_with('.') || message.ends_with('!') || message.ends_with('?');
            EXPECT_EQ(end->sentence, finished(project) + ": " + message + (stops ? "" : "."));
        }
        return end;
    }

    // The phone starts the program in `project` with `task`; true once the app said it started
    // and the program is ready. A program whose launch with a task runs it to its end unattended
    // (World::tellsTask) is started without one and told the task, as the person would.
    bool start(const std::string& project, const std::string& task) {
        m_launched.push_back(project);
        const bool withTask = !task.empty() && !World::tellsTask;
        const auto asked = world->model.turns().size();
        world->phone.say("start " + std::string(World::spoken) + " in " + project +
                         (withTask ? " and ask it to " + task : ""));
        if (!world->phone.awaitStarting("Started " + who(project), std::chrono::seconds(60)) ||
            !world->launched(project, asked))
            return false;
        if (withTask || task.empty()) return true;
        // What the phone types reaches only an agent the app has found running in its pane.
        if (!eventually([&] { return world->stateOf(project) == "running"; }, std::chrono::seconds(30))) {
            ADD_FAILURE() << project << " is " << world->stateOf(project);
            return false;
        }
        world->phone.say("tell " + std::string(World::spoken) + " in " + project + " " + task);
        return world->phone.awaitStarting("Sent to " + who(project)).has_value();
    }
    // Started in `project`, asked to run `command`: the phone heard what it asks, and how to answer.
    void startAsking(const std::string& project, const std::string& command,
                     const std::string& howToAnswer = "Say allow or deny.") {
        ASSERT_TRUE(start(project, "RUN: " + command)) << world->screenOf(project);
        const auto ask = world->phone.awaitStarting(who(project) + " asks", std::chrono::seconds(90));
        ASSERT_TRUE(ask) << world->screenOf(project);
        EXPECT_EQ(*ask, who(project) + " asks to run " + command + ". " + howToAnswer);
    }
    // Asked to run a command, answered from the phone: the answer goes back through the agent's
    // own channel, its dialog in the terminal closes, the command runs only when allowed, and
    // either way the turn goes on to its end.
    void answeredFromThePhone(const PhoneAnswer& c) {
        ASSERT_NO_FATAL_FAILURE(startAsking(c.project, "touch ran"));
        world->phone.say(c.said);
        EXPECT_TRUE(world->phone.awaitStarting(c.heard));
        if (c.runs) {
            EXPECT_TRUE(eventually([&] { return madeIn(c.project, "ran"); }, std::chrono::seconds(30)))
                << world->screenOf(c.project);
        }
        if (c.lastMessage.empty())
            ASSERT_TRUE(world->phone.awaitStarting(finished(c.project) + ".", std::chrono::seconds(90)));
        else
            ASSERT_TRUE(expectFinished(c.project, c.lastMessage));
        EXPECT_EQ(madeIn(c.project, "ran"), c.runs);
        // The program may draw its screen again a moment after the turn's end is told.
        EXPECT_TRUE(world->awaitGone(c.project, World::dialog)) << world->screenOf(c.project);
    }
    // Asked to run a command and not answered from the phone: the agent's own prompt in the
    // terminal works as without OvraMac, and the request answered there is no longer the phone's.
    void answeredAtTheDesk(const std::string& project,
                           const std::string& howToAnswer = "Say allow or deny.") {
        ASSERT_NO_FATAL_FAILURE(startAsking(project, "touch ran", howToAnswer));
        ASSERT_TRUE(world->awaitScreen(project, World::dialog)) << world->screenOf(project);
        world->press(project, "Enter", true);
        EXPECT_TRUE(eventually([&] { return madeIn(project, "ran"); }, std::chrono::seconds(30)))
            << world->screenOf(project);
        ASSERT_TRUE(expectFinished(project, "Ran it."));

        world->phone.say("what's waiting");
        const auto waiting = awaitToldSinceStart({"Nothing is waiting for you.", "Waiting for you: "});
        ASSERT_TRUE(waiting);
        EXPECT_EQ(waiting->find("asks to"), std::string::npos) << *waiting;
        world->phone.say("allow");
        const auto request = who(project) + "\u2019s request to run touch ran";
        const auto late = awaitToldSinceStart({request, "Nothing is asking for your permission."});
        ASSERT_TRUE(late);
        EXPECT_TRUE(*late == request + " was already answered on your Mac." ||
                    *late == "Nothing is asking for your permission.")
            << *late;
    }
    // Started with a first turn to remember; the phone heard its end, with the agent's own last
    // message.
    std::optional<FakePhone::Told> startedRemembering(const std::string& project) {
        if (!start(project, "remember the word kumquat")) {
            ADD_FAILURE() << "not started: " << world->screenOf(project);
            return std::nullopt;
        }
        return expectFinished(project, World::reply);
    }
    // The first sentence told since the case began that starts with one of `starts`.
    std::optional<std::string>
    awaitToldSinceStart(const std::vector<std::string>& starts,
                        std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        std::optional<std::string> found;
        eventually(
            [&] {
                const auto all = world->phone.told();
                for (auto i = m_toldBefore; i < all.size() && !found; ++i)
                    for (const auto& start : starts)
                        if (all[i].starts_with(start)) found = all[i];
                return found.has_value();
            },
            limit);
        return found;
    }
    bool madeIn(const std::string& project, const std::string& file) const {
        return std::filesystem::exists(world->home(project + "/" + file));
    }

    // A resumed session shows its conversation so far; the person's next turn there carries it
    // to the model, and its end is told.
    void continuedSessionCarriesTheFirstTurn(const std::string& project) {
        world->closeWindowOf(project);
        ASSERT_TRUE(eventually([&] { return world->paneOf(project).empty(); }, std::chrono::seconds(10)));
        world->phone.say("continue " + std::string(World::spoken) + " in " + project);
        ASSERT_TRUE(world->awaitScreen(project, "kumquat", std::chrono::seconds(90)))
            << world->screenOf(project);
        ASSERT_TRUE(world->awaitScreen(project, std::string(World::reply))) << world->screenOf(project);
        const auto before = world->model.turns().size();
        world->typeTask(project, "again");
        const auto remembered = [&] {
            const auto turns = world->model.turns();
            for (auto i = before; i < turns.size(); ++i)
                if (turns[i]["remembers"] == true) return true;
            return false;
        };
        EXPECT_TRUE(eventually(remembered, std::chrono::seconds(60))) << world->screenOf(project);
        expectFinished(project, World::reply, 1);
    }

    static inline std::unique_ptr<World> world;
    static inline bool started = false;

private:
    std::size_t m_toldBefore = 0;
    std::vector<std::string> m_launched;
};

} // namespace ovramac::testing
