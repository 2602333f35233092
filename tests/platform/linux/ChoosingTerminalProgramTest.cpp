/*
 * Checks how a launch is sent either to a terminal window or to tmux, and how a graphical display
 * is detected. Two fakes stand for the two forms and write to one shared list, so a test sees
 * which form opened, for which launch and in what order. The choice rests on the launch's own mode
 * and, in automatic mode, on the display and on whether the window form has a program to run. The
 * display check is tested separately through environment variables.
 */
#include "ovramac/platform/linux/ChoosingTerminalProgram.h"

#include "fakes/RecordingProcessRunner.h"
#include "fixtures/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

// Says which form opened the window, and whether a terminal emulator is installed.
class NamedTerminal final : public TerminalProgram {
public:
    // The list is kept by reference and shared by both fakes, so it must outlive them.
    NamedTerminal(std::string name, bool available, std::vector<std::string>& opened)
        : m_name(std::move(name)), m_available(available), m_opened(opened) {}
    // An empty result is how this form says that no emulator is installed; open() does not look at
    // that flag.
    std::optional<ProgramLine> invocation(const std::string&) const override {
        if (!m_available) return std::nullopt;
        return ProgramLine{m_name, {}};
    }
    TerminalOpenResult open(const TerminalWindow& window, ProcessRunner&) const override {
        m_opened.push_back(m_name + " " + window.name);
        // The two forms answer differently, so the result shows whose answer was passed on.
        return m_name == "tmux" ? TerminalOpenResult::tmuxRefused("refused by " + window.name)
                                : TerminalOpenResult::opened();
    }

private:
    std::string m_name;
    bool m_available;
    std::vector<std::string>& m_opened;
};

struct ChoiceCase {
    TerminalMode mode;
    bool display;
    bool emulatorInstalled;
    // The name of the form expected to open, as given to the fake.
    std::string opens;
};

class TerminalChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(TerminalChoice, OpensWhereTheSettingSays) {
    const auto& c = GetParam();
    std::vector<std::string> opened;
    const ChoosingTerminalProgram terminal(
        std::make_unique<NamedTerminal>("window", c.emulatorInstalled, opened),
        std::make_unique<NamedTerminal>("tmux", true, opened), [&] { return c.display; });
    testing::RecordingProcessRunner processes;
    // What the chosen form says is what the launch hears.
    EXPECT_EQ(terminal.open({"web", "/srv/web", "true", c.mode, "Codex"}, processes),
              c.opens == "tmux" ? TerminalOpenResult::tmuxRefused("refused by web")
                                : TerminalOpenResult::opened());
    // Comparing the whole list also proves that the other form was not tried as well.
    EXPECT_EQ(opened, std::vector<std::string>{c.opens + " web"});
}

// Automatic opens a window only with both a display and an emulator; lacking either, it takes
// tmux. An explicit mode is followed even where those are missing.
INSTANTIATE_TEST_SUITE_P(Modes, TerminalChoice,
                         ::testing::Values(ChoiceCase{TerminalMode::automatic, true, true, "window"},
                                           ChoiceCase{TerminalMode::automatic, false, true, "tmux"},
                                           ChoiceCase{TerminalMode::automatic, true, false, "tmux"},
                                           ChoiceCase{TerminalMode::window, false, true, "window"},
                                           ChoiceCase{TerminalMode::window, true, false, "window"},
                                           ChoiceCase{TerminalMode::tmux, true, true, "tmux"}));

// The same object serves both launches, so the first choice must not stick to the second.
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

// A null pointer means the variable is not set, an empty string that it is set to nothing; neither
// counts as a display.
struct DisplayCase {
    const char* display;
    const char* wayland;
    bool exists;
};

class DisplayPresence : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayPresence, IsAnX11OrWaylandDisplayThatIsSet) {
    const auto value = [](const char* text) {
        return text ? std::optional<std::string>(text) : std::nullopt;
    };
    testing::ScopedEnvironment environment;
    // Both variables are given in every case, so the display of the machine running the tests has
    // no say.
    environment.set("DISPLAY", value(GetParam().display));
    environment.set("WAYLAND_DISPLAY", value(GetParam().wayland));
    EXPECT_EQ(ChoosingTerminalProgram::displayExists(), GetParam().exists);
}

INSTANTIATE_TEST_SUITE_P(Environments, DisplayPresence,
                         ::testing::Values(DisplayCase{nullptr, nullptr, false}, DisplayCase{"", "", false},
                                           DisplayCase{":0", nullptr, true},
                                           DisplayCase{nullptr, "wayland-0", true}));

} // namespace
} // namespace ovramac
