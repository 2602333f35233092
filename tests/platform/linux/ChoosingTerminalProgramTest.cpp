/*
 * Checks how a launch is sent either to a terminal window or to tmux, with fakes in place of both.
 * The fakes note what they were asked to open, so the tests read back which form ran and what it
 * was given. The first tests vary the launch's mode, the display and the presence of an emulator;
 * the next follow a labelled launch that opens in tmux and then gets a window attached to it. The
 * last ones cover the reason given for falling back to tmux and how the environment shows that a
 * display exists.
 */
#include "ovramac/platform/linux/ChoosingTerminalProgram.h"

#include "fakes/RecordingProcessRunner.h"
#include "fakes/RecordingTerminal.h"
#include "fixtures/ScopedEnvironment.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace ovramac {
namespace {

// Says which form opened the window, and whether a terminal emulator is installed.
class NamedTerminal final : public TerminalProgram {
public:
    // Both fakes of a test share one list, held by reference, so it records their order too and
    // has to outlive them.
    NamedTerminal(std::string name, bool available, std::vector<std::string>& opened)
        : m_name(std::move(name)), m_available(available), m_opened(opened) {}
    // Availability shows here alone: open() succeeds or refuses without looking at it, so a case
    // can send a launch to a window form that has no emulator.
    std::optional<ProgramLine> invocation(const std::string&) const override {
        if (!m_available) return std::nullopt;
        return ProgramLine{m_name, {}};
    }
    TerminalOpenResult open(const TerminalWindow& window, ProcessRunner&) const override {
        m_opened.push_back(m_name + " " + window.name);
        // The two forms answer differently, and the refusal carries the window's name, so a result
        // can be traced to the form that gave it.
        return m_name == "tmux" ? TerminalOpenResult::tmuxRefused("refused by " + window.name)
                                : TerminalOpenResult::opened();
    }

private:
    std::string m_name;
    bool m_available;
    std::vector<std::string>& m_opened;
};

// One row of the choice table; `opens` is the name of the fake expected to run, and also decides
// which result is expected.
struct ChoiceCase {
    TerminalMode mode;
    bool display;
    bool emulatorInstalled;
    std::string opens;
};

class TerminalChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(TerminalChoice, OpensWhereTheSettingSays) {
    const auto& c = GetParam();
    std::vector<std::string> opened;
    // The display is asked for through a callback, so a case decides it without touching the
    // environment.
    const ChoosingTerminalProgram terminal(
        std::make_unique<NamedTerminal>("window", c.emulatorInstalled, opened),
        std::make_unique<NamedTerminal>("tmux", true, opened), [&] { return c.display; });
    testing::RecordingProcessRunner processes;
    // What the chosen form says is what the launch hears.
    EXPECT_EQ(terminal.open({"web", "/srv/web", "true", c.mode, "Codex"}, processes),
              c.opens == "tmux" ? TerminalOpenResult::tmuxRefused("refused by web")
                                : TerminalOpenResult::opened());
    // Comparing the whole list also proves that the other form was not tried: for "tmux" it must
    // be exactly "tmux web".
    EXPECT_EQ(opened, std::vector<std::string>{c.opens + " web"});
}

// Only the automatic mode weighs display and emulator, and it needs both for a window. An explicit
// window or tmux choice holds even where the other would do.
INSTANTIATE_TEST_SUITE_P(Modes, TerminalChoice,
                         ::testing::Values(ChoiceCase{TerminalMode::automatic, true, true, "window"},
                                           ChoiceCase{TerminalMode::automatic, false, true, "tmux"},
                                           ChoiceCase{TerminalMode::automatic, true, false, "tmux"},
                                           ChoiceCase{TerminalMode::window, false, true, "window"},
                                           ChoiceCase{TerminalMode::window, true, false, "window"},
                                           ChoiceCase{TerminalMode::tmux, true, true, "tmux"}));

// One object serves both launches, so the mode must be read from each window and not kept from the
// one before.
TEST(TerminalChoice, FollowsEachLaunchsOwnChoice) {
    std::vector<std::string> opened;
    const ChoosingTerminalProgram terminal(std::make_unique<NamedTerminal>("window", true, opened),
                                           std::make_unique<NamedTerminal>("tmux", true, opened),
                                           [] { return true; });
    testing::RecordingProcessRunner processes;
    terminal.open({"a", "/a", "true", TerminalMode::window, "Codex"}, processes);
    terminal.open({"b", "/b", "true", TerminalMode::tmux, "Codex"}, processes);
    EXPECT_EQ(opened, (std::vector<std::string>{"window a", "tmux b"}));
}

// A tmux that opens each followed launch in window @7, and windows that attach to those it has.
class FollowingTmux final : public TerminalProgram {
public:
    std::optional<ProgramLine> invocation(const std::string&) const override {
        return ProgramLine{"tmux", {}};
    }
    TerminalOpenResult open(const TerminalWindow& window, ProcessRunner&) const override {
        opened.push_back(window);
        auto result = TerminalOpenResult::opened();
        result.windowId = "@7";
        return result;
    }
    // Mutable because open() is const; holds copies, so the test can inspect them after the call's
    // temporaries are gone.
    mutable std::vector<TerminalWindow> opened;
};

class KnownWindows final : public AgentWindows {
public:
    explicit KnownWindows(std::vector<std::string> ids) : m_ids(std::move(ids)) {}
    bool isAvailable() const override { return true; }
    Listing list() const override { return {}; }
    std::optional<std::string> shownText(const std::string&) const override { return std::nullopt; }
    Result typeLine(const std::string&, const std::string&) override { return Result::ok(); }
    Result interrupt(const std::string&) override { return Result::ok(); }
    std::optional<ProgramLine> attachLine(const std::string& id) const override {
        if (std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end()) return std::nullopt;
        // The apostrophe in "it's" makes the quoting matter: joined into a shell line it must
        // become 'it'\''s'.
        return ProgramLine{"/usr/bin/tmux", {"attach", "it's", id}};
    }

private:
    std::vector<std::string> m_ids;
};

// `tmuxHas` lists the window ids that can be attached to; an empty `windowRuns` means no terminal
// window may be opened.
struct FollowedWindowCase {
    std::string label;
    std::vector<std::string> tmuxHas;
    bool windowOpens;
    TerminalOpenResult::Kind outcome;
    // What the terminal window runs, when one is asked for.
    std::string windowRuns;
    // GoogleTest finds this by argument-dependent lookup and prints the label in place of the
    // struct's bytes.
    friend void PrintTo(const FollowedWindowCase& c, std::ostream* out) { *out << c.label; }
};

class FollowedWindow : public ::testing::TestWithParam<FollowedWindowCase> {};

// The agent opens in tmux; the window, when there is one to show, attaches to it. The launch
// names the agent's tmux window whatever became of the terminal window.
TEST_P(FollowedWindow, OpensTmuxThenATerminalAttachedToIt) {
    const auto& c = GetParam();
    // The unique_ptrs below take ownership; these raw pointers stay valid for the checks as long
    // as `terminal` lives.
    auto* window = new testing::RecordingTerminal;
    if (!c.windowOpens) window->result = TerminalOpenResult::terminalFailed("no display");
    auto* tmux = new FollowingTmux;
    const KnownWindows agents(c.tmuxHas);
    const ChoosingTerminalProgram terminal(
        std::unique_ptr<TerminalProgram>(window), std::unique_ptr<TerminalProgram>(tmux), [] { return true; },
        agents);
    testing::RecordingProcessRunner processes;
    const AgentLabels labels{"web", "/srv/web", "codex", 1};
    const auto result =
        terminal.open({"web", "/srv/web", "codex 'hi'", TerminalMode::window, "Codex", labels}, processes);
    EXPECT_EQ(result.kind, c.outcome) << result.reason;
    // Expected in every case, also when the terminal fails or tmux no longer has the window.
    EXPECT_EQ(result.windowId, "@7");
    ASSERT_EQ(tmux->opened.size(), 1U);
    EXPECT_EQ(tmux->opened[0].commandLine, "codex 'hi'");
    EXPECT_EQ(tmux->opened[0].follow, labels);
    if (c.windowRuns.empty()) {
        EXPECT_TRUE(window->windows.empty());
        return;
    }
    ASSERT_EQ(window->windows.size(), 1U);
    EXPECT_EQ(window->windows[0].commandLine, c.windowRuns);
    EXPECT_EQ(window->windows[0].name, "web");
    EXPECT_EQ(window->windows[0].toolName, "Codex");
    // The labels went to tmux with the agent's own command; the attaching window must not carry
    // them a second time.
    EXPECT_EQ(window->windows[0].follow, std::nullopt);
}

// In "windowGone" tmux opens @7 but the id list is empty, so attachLine gives nothing: the outcome
// is tmuxRefused and no terminal is opened. In "terminalFails" the attach line is still handed
// over before the failure comes back.
INSTANTIATE_TEST_SUITE_P(
    Cases, FollowedWindow,
    ::testing::Values(FollowedWindowCase{"attaches",
                                         {"@7"},
                                         true,
                                         TerminalOpenResult::Kind::opened,
                                         "'/usr/bin/tmux' 'attach' 'it'\\''s' '@7'"},
                      FollowedWindowCase{"terminalFails",
                                         {"@7"},
                                         false,
                                         TerminalOpenResult::Kind::terminalFailed,
                                         "'/usr/bin/tmux' 'attach' 'it'\\''s' '@7'"},
                      FollowedWindowCase{"windowGone", {}, true, TerminalOpenResult::Kind::tmuxRefused, ""}),
    [](const auto& info) { return info.param.label; });

// Where a launch that left the choice to the app goes to tmux though a display is there, the
// result says why; where tmux was asked for, or no display exists, it goes there as a matter of course.
struct FallbackCase {
    TerminalMode mode;
    bool display;
    std::string inTmuxBecause;
};

class TmuxFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(TmuxFallback, SaysWhyTheLaunchRunsInTmux) {
    const auto& c = GetParam();
    std::vector<std::string> unused;
    // The window form never has an emulator here, so mode and display alone tell the rows apart.
    const ChoosingTerminalProgram terminal(std::make_unique<NamedTerminal>("window", false, unused),
                                           std::make_unique<FollowingTmux>(), [&] { return c.display; });
    testing::RecordingProcessRunner processes;
    const auto result = terminal.open({"web", "/srv/web", "true", c.mode, "Codex"}, processes);
    EXPECT_EQ(result.inTmuxBecause, c.inTmuxBecause);
    // The window to attach to.
    EXPECT_EQ(result.windowId, "@7");
}

INSTANTIATE_TEST_SUITE_P(Modes, TmuxFallback,
                         ::testing::Values(FallbackCase{TerminalMode::automatic, true,
                                                        "no terminal emulator is installed"},
                                           FallbackCase{TerminalMode::automatic, false, ""},
                                           FallbackCase{TerminalMode::tmux, true, ""}));

// A null pointer stands for no value, "" for a variable that is set but empty.
struct DisplayCase {
    const char* display;
    const char* wayland;
    bool exists;
};

class DisplayPresence : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayPresence, IsAnX11OrWaylandDisplayThatIsSet) {
    // Building a std::string from a null pointer is undefined, so null is turned into nullopt
    // first.
    const auto value = [](const char* text) {
        return text ? std::optional<std::string>(text) : std::nullopt;
    };
    testing::ScopedEnvironment environment;
    // Both variables are given in each case, so the desktop running the tests cannot decide the
    // answer.
    environment.set("DISPLAY", value(GetParam().display));
    environment.set("WAYLAND_DISPLAY", value(GetParam().wayland));
    EXPECT_EQ(ChoosingTerminalProgram::displayExists(), GetParam().exists);
}

// Either variable is enough by itself, and an empty value counts as no display.
INSTANTIATE_TEST_SUITE_P(Environments, DisplayPresence,
                         ::testing::Values(DisplayCase{nullptr, nullptr, false}, DisplayCase{"", "", false},
                                           DisplayCase{":0", nullptr, true},
                                           DisplayCase{nullptr, "wayland-0", true}));

} // namespace
} // namespace ovramac
