/*
 * Checks which agent tools TerminalLauncher::detectInstalledTools reports for a made-up disk. The
 * fixture creates scripts and application folders below a temporary root, and detection sees them
 * through a RootedFileSystem, which also records its lookups as lines of text. Most tests compare
 * the resulting tool list; the ones about probing compare the recorded lookups, because their
 * number and order are fixed too. The tests at the end hand over extra folders, as found on a
 * login shell's path.
 */
#include "ovramac/TerminalLauncher.h"
#include "ovramac/platform/mac/MacToolFallbacks.h"

#include "fixtures/Printers.h"

#include "ovramac/platform/posix/PosixFileSystem.h"

#include "fakes/RootedFileSystem.h"
#include "fixtures/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {

namespace {

using testing::RootedFileSystem;
using testing::TempDir;
using Tool = SupportedAgentTool;

class InstalledTools : public ::testing::Test {
protected:
    // The strings are concatenated because the slash operator of std::filesystem would let an
    // absolute path such as /usr/local/bin/codex replace the root. The stream is a temporary that
    // closes at the end of its statement, so the mode is set on a finished file. Setting it is
    // needed because a file made by a stream has no execute bit.
    void file(const std::string& path, mode_t mode) {
        const auto full = root.path() + path;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full) << "#!/bin/sh\n";
        ::chmod(full.c_str(), mode);
    }
    void bundle(const std::string& path) { std::filesystem::create_directories(root.path() + path); }
    // As on macOS, whose applications in /Applications count.
    std::vector<Tool> detect() { return TerminalLauncher::detectInstalledTools(fileSystem, mac); }

    // Has to stay above fileSystem: members are initialised in declaration order, and fileSystem's
    // initialiser reads root.path().
    TempDir root;
    RootedFileSystem fileSystem{root.path()};
    MacToolFallbacks mac;
};

TEST_F(InstalledTools, NothingPresentGivesNothing) {
    EXPECT_TRUE(detect().empty());
}

// Cursor.app is created first, yet its tool, grokBuild, is expected after codex.
TEST_F(InstalledTools, ListsInCatalogOrderWhateverWasFoundFirst) {
    bundle("/Applications/Cursor.app");
    file("/opt/homebrew/bin/codex", 0755);
    EXPECT_EQ(detect(), (std::vector<Tool>{Tool::codex, Tool::grokBuild}));
}

TEST_F(InstalledTools, NeedsTheExecuteBit) {
    file("/usr/local/bin/gemini", 0644);
    EXPECT_TRUE(detect().empty());
    // The gemini script stays on disk with mode 0644, so this also shows that a file without the
    // execute bit does not stop the search for other tools.
    file("/usr/local/bin/opencode", 0755);
    EXPECT_EQ(detect(), std::vector<Tool>{Tool::opencode});
}

TEST_F(InstalledTools, LooksInTheHomeDirectories) {
    file("/home/me/.gemini/antigravity/bin/agy", 0755);
    file("/home/me/.local/bin/claude", 0700);
    EXPECT_EQ(detect(), (std::vector<Tool>{Tool::claude, Tool::antigravity}));
}

TEST_F(InstalledTools, CursorNamesCountForGrokBuild) {
    file("/usr/local/bin/cursor", 0755);
    EXPECT_EQ(detect(), std::vector<Tool>{Tool::grokBuild});
}

TEST_F(InstalledTools, ApplicationsCountOnlyWhereThePlatformHasThem) {
    bundle("/Applications/Antigravity.app");
    bundle("/Applications/Cursor.app");
    // Same disk as the next check; just the fallbacks differ, so the two applications are found
    // through mac alone.
    EXPECT_TRUE(TerminalLauncher::detectInstalledTools(fileSystem, ToolFallbacks::none()).empty());
    EXPECT_EQ(detect(), (std::vector<Tool>{Tool::antigravity, Tool::grokBuild}));
}

TEST_F(InstalledTools, BundlesCountOnlyForTheirTools) {
    bundle("/Applications/Grok Build.app");
    EXPECT_EQ(detect(), std::vector<Tool>{Tool::grokBuild});
    // Without this, Grok Build.app would keep grokBuild in the second result. Claude.app is added
    // there to show that claude is not detected by a bundle.
    std::filesystem::remove_all(root.path() + "/Applications");
    bundle("/Applications/Antigravity.app");
    bundle("/Applications/Claude.app");
    EXPECT_EQ(detect(), std::vector<Tool>{Tool::antigravity});
}

TEST_F(InstalledTools, ProbesNamesInOrderThenDirectoriesThenBundles) {
    detect();
    auto& probes = fileSystem.probes;
    // With nothing installed no search ends early. Four fixed directories times one name each for
    // claude, codex, gemini and opencode give 16, two names for antigravity give 8, three for
    // grokBuild give 12, and three bundle checks make 39.
    EXPECT_EQ(probes.size(), 39U);
    // Skips claude's 4 lookups, antigravity's 8 plus 1 bundle, and codex's 4, which is 17. The 14
    // that follow are grokBuild's: 12 executables and 2 bundles.
    const std::vector<std::string> grokBuild(probes.begin() + 17, probes.begin() + 31);
    EXPECT_EQ(grokBuild, (std::vector<std::string>{
                             "executable /opt/homebrew/bin/agent",
                             "executable /usr/local/bin/agent",
                             "executable /home/me/.local/bin/agent",
                             "executable /home/me/.gemini/antigravity/bin/agent",
                             "executable /opt/homebrew/bin/cursor-agent",
                             "executable /usr/local/bin/cursor-agent",
                             "executable /home/me/.local/bin/cursor-agent",
                             "executable /home/me/.gemini/antigravity/bin/cursor-agent",
                             "executable /opt/homebrew/bin/cursor",
                             "executable /usr/local/bin/cursor",
                             "executable /home/me/.local/bin/cursor",
                             "executable /home/me/.gemini/antigravity/bin/cursor",
                             "exists /Applications/Cursor.app",
                             "exists /Applications/Grok Build.app",
                         }));
    // A hit ends the search for that tool.
    file("/opt/homebrew/bin/agy", 0755);
    probes.clear();
    detect();
    // agy in the first directory is antigravity's very first lookup, so 1 replaces its 9 and 39
    // drops to 31.
    EXPECT_EQ(probes.size(), 31U);
}

TEST_F(InstalledTools, FindsToolsOnTheLoginShellsPathInCatalogOrder) {
    file("/home/me/.nvm/versions/node/v22/bin/gemini", 0755);
    file("/home/me/.npm-global/bin/claude", 0755);
    file("/usr/local/bin/codex", 0755);
    EXPECT_EQ(TerminalLauncher::detectInstalledTools(
                  fileSystem, mac, {"/home/me/.nvm/versions/node/v22/bin", "/home/me/.npm-global/bin"}),
              (std::vector<Tool>{Tool::claude, Tool::codex, Tool::gemini}));
    // Not executable, or only in a folder of the path that was not handed over: not installed.
    file("/home/me/.bun/bin/opencode", 0644);
    file("/home/me/.cargo/bin/agy", 0755);
    // The claude and gemini scripts from above are still on disk, but their folders are not passed
    // this time. codex remains because /usr/local/bin is a fixed directory.
    EXPECT_EQ(TerminalLauncher::detectInstalledTools(fileSystem, mac, {"/home/me/.bun/bin"}),
              std::vector<Tool>{Tool::codex});
}

TEST_F(InstalledTools, LooksInThePathOnlyAfterTheFixedProbesAndEachFolderOnce) {
    detect();
    const auto fixedOnly = fileSystem.probes;
    fileSystem.probes.clear();
    // Of these seven, /x/bin and the root are left to search. /usr/local/bin and
    // /home/me/.local/bin/ are fixed directories already, the latter despite its trailing slash;
    // "bin" and the empty entry are not absolute; /x/bin/ and /x/bin are one folder.
    TerminalLauncher::detectInstalledTools(
        fileSystem, mac, {"/usr/local/bin", "bin", "", "/x/bin/", "/x/bin", "/home/me/.local/bin/", "/"});

    // The fixed probes stay as they were, in the same order; each tool's further ones follow its own.
    std::vector<std::string> fixed;
    std::vector<std::string> further;
    for (const auto& probe : fileSystem.probes) {
        // True when the last slash is the first character after "executable ", as in "executable
        // /claude", so the file lies directly in the root.
        const bool inRoot = probe.rfind('/') == std::string("executable ").size();
        (probe.starts_with("executable /x/bin/") || inRoot ? further : fixed).push_back(probe);
    }
    EXPECT_EQ(fixed, fixedOnly);
    EXPECT_EQ(further, (std::vector<std::string>{
                           "executable /x/bin/claude",
                           "executable /claude",
                           "executable /x/bin/agy",
                           "executable /agy",
                           "executable /x/bin/antigravity",
                           "executable /antigravity",
                           "executable /x/bin/codex",
                           "executable /codex",
                           "executable /x/bin/agent",
                           "executable /agent",
                           "executable /x/bin/cursor-agent",
                           "executable /cursor-agent",
                           "executable /x/bin/cursor",
                           "executable /cursor",
                           "executable /x/bin/gemini",
                           "executable /gemini",
                           "executable /x/bin/opencode",
                           "executable /opencode",
                       }));
    // Looks up the first extra lookup for claude to check that the last fixed directory was tried
    // just before it.
    const auto claudeEnd =
        std::find(fileSystem.probes.begin(), fileSystem.probes.end(), "executable /x/bin/claude");
    EXPECT_EQ(*(claudeEnd - 1), "executable /home/me/.gemini/antigravity/bin/claude");
}

} // namespace
} // namespace ovramac
