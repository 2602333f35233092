#include "ovramac/TerminalLauncher.h"

#include "ovramac/platform/LinuxTerminalProgram.h"
#include "ovramac/platform/PosixFileSystem.h"
#include "ovramac/platform/PosixProcessRunner.h"

#include "ProcessTable.h"
#include "TempDir.h"
#include "XvfbDisplay.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

using testing::eventually;

// A real terminal window on a private X server runs a stub agent that records what it got.
TEST(TerminalLaunchOnLinux, OpensATerminalThatRunsTheAgentInTheFolderWithThePrompt) {
    testing::XvfbDisplay display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";

    testing::TempDir dir;
    const auto record = dir / "record";
    std::filesystem::create_directories(dir / "bin");
    const auto stub = dir / "bin/claude";
    std::ofstream(stub)
        << "#!/bin/sh\n{ printf '%s\\0' \"$PWD\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
        << record << ".part' && mv '" << record << ".part' '" << record << "'\n";
    ::chmod(stub.c_str(), 0755);
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir / "bin:" + savedPath).c_str(), 1);

    const auto folder = dir / "it's a \"project\" $HOME";
    std::filesystem::create_directories(folder);
    const std::string prompt = "fix the tests; don't `rm` anything \\ $(id)";

    PosixFileSystem fileSystem;
    PosixProcessRunner processes;
    const LinuxTerminalProgram terminal(fileSystem, LoginShellCommand::userShell());
    ASSERT_TRUE(terminal.invocation("true").has_value()) << "no terminal emulator installed";
    LaunchPlatform platform{fileSystem, processes, terminal};

    const LaunchRequest request{"claude", {"1", "project", folder, "claude"}, "  " + prompt + "\n"};
    ASSERT_TRUE(TerminalLauncher::launch(request, platform));
    ASSERT_TRUE(eventually([&] { return fileSystem.exists(record); }, std::chrono::seconds(20)))
        << "the stub agent never ran";
    const auto bytes = fileSystem.readFile(record);
    ::setenv("PATH", savedPath.c_str(), 1);

    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, folder + std::string(1, '\0') + prompt + std::string(1, '\0'));
}

} // namespace
} // namespace ovramac
