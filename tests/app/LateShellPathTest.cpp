#include "ovramac/ShellPathFile.h"

#include "fixtures/CompanionFixture.h"

#include <QSignalSpy>
#include <atomic>

using namespace ovramac;
using namespace ovramac::testing;

namespace {

// The login shell's PATH read after start-up, on a thread of its own, as the app does: its tools
// join those of the fixed folders once it answers.
class LateShellPath : public CompanionFixture {
protected:
    LateShellPath() {
        std::filesystem::create_directories(home / "nvm/bin");
        std::ofstream(home / "nvm/bin/codex") << "#!/bin/sh\n";
        std::filesystem::permissions(home / "nvm/bin/codex", std::filesystem::perms::owner_all);
        // Only the folders can tell that a tool is there.
        commandLookup.known = std::vector<std::string>{};
        writeConfig();
    }
    void answer(std::vector<std::string> folders) {
        readShellSearchPath = [this, folders] {
            ++reads;
            return folders;
        };
    }
    std::atomic<int> reads = 0;
};

TEST_F(LateShellPath, ItsToolsAreInstalledOnceItAnswersAndLaunchesFindThem) {
    answer({"relative", home / "nvm/bin/"});
    auto& s = start();
    // Nothing of it runs while the state object is built, before the first request.
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(s.installedTools().empty());
    QSignalSpy changed(&s, &Companion::installedToolsChanged);
    ASSERT_TRUE(waitFor([&] { return changed.count() > 0; }, 20000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(s.installedTools(), std::vector<SupportedAgentTool>{SupportedAgentTool::codex});
    // Left for the command line, which never starts the shell itself.
    EXPECT_EQ(ShellPathFile::load(fileSystem), (std::vector<std::string>{"relative", home / "nvm/bin/"}));

    const auto outcome = QCoro::waitFor(s.launchProject(project("1", "api", "codex")));
    EXPECT_TRUE(outcome) << outcome.localSentence();
    EXPECT_TRUE(commandLookup.asked.empty());
}

TEST_F(LateShellPath, AShellThatGivesNothingLeavesTheFixedFolders) {
    answer({});
    auto& s = start();
    QSignalSpy changed(&s, &Companion::installedToolsChanged);
    ASSERT_TRUE(waitFor([&] { return reads > 0; }, 20000));
    // Its answer, had there been one, would have come back before these passes ended.
    ASSERT_TRUE(waitForPasses(2));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(s.installedTools().empty());
    EXPECT_FALSE(std::filesystem::exists(home / ".ovra/shell-path.json"));
}

} // namespace
