/*
 * Checks how a launch request becomes a shell line and then an open terminal, at three depths.
 * Parameterised rows compare the exact line for each tool, with and without a prompt, an
 * application fallback or a resumed session. One fixture runs such lines through a real /bin/sh
 * with stub agents, using folders and prompts full of shell syntax, to show that quoting delivers
 * the same bytes. The remaining fixtures call launch with recording or scripted fakes bound into a
 * LaunchPlatform, and look at both the outcome and what was started.
 */
#include "ovramac/TerminalLauncher.h"
#include "ovramac/platform/mac/MacToolFallbacks.h"

#include "ovramac/UnicodeText.h"
#include "ovramac/platform/mac/MacTerminalProgram.h"
#include "ovramac/platform/posix/PosixFileSystem.h"
#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fakes/RecordingProcessRunner.h"
#include "fakes/RecordingTerminal.h"
#include "fakes/ScriptedCommandLookup.h"
#include "fakes/TestFileSystem.h"
#include "fixtures/ShellWords.h"
#include "fixtures/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace ovramac {
namespace {

using testing::RecordingProcessRunner;
using testing::TempDir;

// The project's own tool is claude throughout, so a line that runs codex shows that the request's
// tool is used and not the project's default. resume is left at its default; tests that need it
// set it afterwards.
LaunchRequest request(std::string tool, std::string path, std::optional<std::string> prompt) {
    return {std::move(tool), {"id", "name", std::move(path), "claude"}, std::move(prompt)};
}

struct CommandCase {
    std::string_view tool;
    std::optional<std::string_view> prompt;
    std::string_view expected; // after "cd '/Users/me/dev/it'\''s app'"
};

class TerminalLauncherCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(TerminalLauncherCommand, BuildsTheToolsLine) {
    const auto& c = GetParam();
    // The folder holds an apostrophe and a space, so each row also covers quoting of the path.
    // Inside single quotes the shell cannot escape an apostrophe: '\'' closes the quotes, adds a
    // literal one and opens them again, which reads back as "it's app".
    const auto line =
        TerminalLauncher::command(request(std::string(c.tool), "/Users/me/dev/it's app",
                                          c.prompt ? std::optional<std::string>(*c.prompt) : std::nullopt),
                                  MacToolFallbacks());
    EXPECT_EQ(line, R"(cd '/Users/me/dev/it'\''s app')" + std::string(c.expected));
}

// Blank at both ends; the rows expect 'fix the tests', so the prompt must be trimmed before it is
// quoted.
constexpr std::string_view padded = "  fix the tests \n";

// A form that runs its task and ends never reads its terminal: nothing typed for it is an answer.
TEST(TerminalLauncherForms, OnlyOneShotFormsTakeNoAnswers) {
    for (const auto tool : SupportedAgentTool::allCases())
        for (const auto& prompt : {std::optional<std::string>(), std::optional<std::string>(" \n"),
                                   std::optional<std::string>("fix the tests")}) {
            // The first letter tells the real prompt from the blank one, which counts as none.
            // opencode with a real prompt takes the "opencode run" form that ends by itself;
            // without one it stays open for typing.
            const bool oneShot = tool == SupportedAgentTool::opencode && prompt && prompt->front() == 'f';
            EXPECT_EQ(TerminalLauncher::takesAnswers(request(std::string(tool.id()), "/src/web", prompt)),
                      !oneShot)
                << tool.id() << " " << prompt.value_or("(none)");
        }
}

// "open -a" and "cursor ." open the folder and leave the prompt out. Without a prompt,
// antigravity's command gets "." as its folder, and grok-build goes straight to cursor instead of
// trying agent first. A tool text is matched as an exact id, so "Claude" and "grok build" take the
// claude forms. In single quotes, $HOME, backticks and backslashes reach the agent as typed.
INSTANTIATE_TEST_SUITE_P(
    ToolsAndForms, TerminalLauncherCommand,
    ::testing::Values(
        CommandCase{"codex", padded, " && codex 'fix the tests'"},
        CommandCase{"gemini", padded, " && gemini -i 'fix the tests'"},
        CommandCase{"opencode", padded, " && opencode run 'fix the tests'"},
        CommandCase{"claude", std::nullopt, " && claude"},
        CommandCase{"claude", padded, " && claude 'fix the tests'"},
        CommandCase{"codex", std::nullopt, " && codex"}, CommandCase{"gemini", std::nullopt, " && gemini"},
        CommandCase{"opencode", std::nullopt, " && opencode"},
        // A fallback runs only when the program before it is not on the path, never because
        // the agent itself exited non-zero.
        CommandCase{
            "antigravity", padded,
            " && if command -v agy >/dev/null 2>&1; then agy 'fix the tests'; else open -a Antigravity .; "
            "fi"},
        CommandCase{"antigravity", std::nullopt,
                    " && if command -v agy >/dev/null 2>&1; then agy .; else open -a Antigravity .; fi"},
        CommandCase{"grok-build", padded,
                    " && if command -v agent >/dev/null 2>&1; then agent 'fix the tests'; elif command -v "
                    "cursor-agent >/dev/null 2>&1; then cursor-agent 'fix the tests'; else cursor .; fi"},
        CommandCase{
            "grok-build", std::nullopt,
            " && if command -v cursor >/dev/null 2>&1; then cursor .; else open -a 'Grok Build' .; fi"},
        // Texts that name no tool take the claude forms.
        CommandCase{"Claude", padded, " && claude 'fix the tests'"},
        CommandCase{"cursor", std::nullopt, " && claude"}, CommandCase{"", std::nullopt, " && claude"},
        CommandCase{"grok build", padded, " && claude 'fix the tests'"},
        // Empty and blank prompts are no prompt; inner line breaks and odd characters stay.
        CommandCase{"codex", "", " && codex"}, CommandCase{"codex", " \n\t\u2028 ", " && codex"},
        CommandCase{"codex", "I'd like tests", R"( && codex 'I'\''d like tests')"},
        CommandCase{"codex", "say \"hi\" \\ $HOME `x`", " && codex 'say \"hi\" \\ $HOME `x`'"},
        CommandCase{"claude", "line one\nline two", " && claude 'line one\nline two'"}));

// Taking up a tool's last session runs its own resume form and nothing else: no prompt, and no
// application that would open afresh.
struct ResumeCase {
    std::string_view tool;
    std::string_view expected; // after "cd '/srv/app'"
};

class TerminalLauncherResume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(TerminalLauncherResume, RunsTheToolsResumeForm) {
    // A prompt is given on purpose: it must not turn up in the line, since resuming goes on with
    // the old session.
    auto resumed = request(std::string(GetParam().tool), "/srv/app", "ignored");
    resumed.resume = true;
    EXPECT_EQ(TerminalLauncher::command(resumed, MacToolFallbacks()),
              "cd '/srv/app'" + std::string(GetParam().expected));
    // This holds for opencode too, whose form with a prompt would take no answers: resume
    // overrides the prompt here as well.
    EXPECT_TRUE(TerminalLauncher::takesAnswers(resumed));
}

// For grok-build, cursor is left out of the chain, and the last command in it, cursor-agent, runs
// without a check, so the shell itself reports it when it is missing. Antigravity has no row
// because it has no resume form.
INSTANTIATE_TEST_SUITE_P(
    Tools, TerminalLauncherResume,
    ::testing::Values(
        ResumeCase{"claude", " && claude --continue"}, ResumeCase{"codex", " && codex resume --last"},
        ResumeCase{"gemini", " && gemini --resume latest"}, ResumeCase{"opencode", " && opencode --continue"},
        ResumeCase{"grok-build", " && if command -v agent >/dev/null 2>&1; then agent --continue; else "
                                 "cursor-agent --continue; fi"}));

// A followed launch's own settings come before Codex's "resume", among its options.
TEST(TerminalLauncherResumeForms, KeepTheLaunchsArgumentsAmongTheToolsOptions) {
    auto resumed = request("codex", "/srv/app", std::nullopt);
    resumed.resume = true;
    // The launch's own arguments are quoted one by one, while the tool's fixed words stay bare.
    // For codex they have to come before "resume", which is a subcommand; for claude they simply
    // precede "--continue".
    EXPECT_EQ(TerminalLauncher::command(resumed, ToolFallbacks::none(), {}, {"-c", "notify=[\"x\"]"}),
              "cd '/srv/app' && codex '-c' 'notify=[\"x\"]' resume --last");
    resumed.tool = "claude";
    EXPECT_EQ(TerminalLauncher::command(resumed, ToolFallbacks::none(), {}, {"--settings", "/p/s.json"}),
              "cd '/srv/app' && claude '--settings' '/p/s.json' --continue");
}

TEST(TerminalLauncherResumeForms, OnlyAntigravityHasNone) {
    for (const auto tool : SupportedAgentTool::allCases())
        EXPECT_EQ(TerminalLauncher::canResume(tool), tool != SupportedAgentTool::antigravity) << tool.id();
}

class TerminalLauncherCommandWithoutApplications : public ::testing::TestWithParam<CommandCase> {};

// Where the platform has no application to open (Linux), a tool whose command is missing is not
// sent to one: the line runs the command, and the terminal shows what the shell says of it.
TEST_P(TerminalLauncherCommandWithoutApplications, RunsTheToolsCommandAlone) {
    const auto& c = GetParam();
    const auto line =
        TerminalLauncher::command(request(std::string(c.tool), "/srv/app",
                                          c.prompt ? std::optional<std::string>(*c.prompt) : std::nullopt),
                                  ToolFallbacks::none());
    EXPECT_EQ(line, "cd '/srv/app'" + std::string(c.expected));
    EXPECT_EQ(line.find("open -a"), std::string::npos);
}

// With the application gone, a chain of one command needs no test and shrinks to the command
// itself, as in "agy .". grok-build with a prompt still has three commands to choose from, so its
// chain stays and ends in "cursor .", which drops the prompt.
INSTANTIATE_TEST_SUITE_P(
    ToolsAndForms, TerminalLauncherCommandWithoutApplications,
    ::testing::Values(
        CommandCase{"antigravity", padded, " && agy 'fix the tests'"},
        CommandCase{"antigravity", std::nullopt, " && agy ."},
        CommandCase{"grok-build", std::nullopt, " && cursor ."},
        CommandCase{"grok-build", padded,
                    " && if command -v agent >/dev/null 2>&1; then agent 'fix the tests'; elif command "
                    "-v cursor-agent >/dev/null 2>&1; then cursor-agent 'fix the tests'; else cursor .; "
                    "fi"},
        CommandCase{"codex", padded, " && codex 'fix the tests'"}));

// Holds std::string, not views, because some rows contain NUL bytes or are computed from bound.
// The parser's tests have a struct of the same name; the unnamed namespaces keep the two apart.
struct PromptCase {
    std::string prompt;
    std::string expected;
    bool shortened;
};

class TerminalLauncherPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(TerminalLauncherPrompt, NeverReadsAsAnOptionAndFitsOneArgument) {
    const auto& c = GetParam();
    const auto prompt = TerminalLauncher::agentPrompt(c.prompt);
    // Compared without printing: some are 32 KiB long.
    EXPECT_TRUE(prompt.text == c.expected) << prompt.text.size() << " bytes, not " << c.expected.size();
    EXPECT_EQ(prompt.shortened, c.shortened);
}

const std::string bound(TerminalLauncher::maximumPromptBytes, 'x');

// NUL bytes are removed before the dash is looked at: "\0--yolo" becomes " --yolo". U+2212 is not
// an ASCII hyphen and gets no space. A cut never splits a character: bound less one byte plus the
// two bytes of "é" is one byte too long, so the whole "é" goes. The cut also comes before the
// added space, so "-" + bound ends up one byte longer than the bound. The explicit lengths keep
// the literals from ending at their first NUL.
INSTANTIATE_TEST_SUITE_P(Prompts, TerminalLauncherPrompt,
                         ::testing::Values(PromptCase{"fix it", "fix it", false},
                                           PromptCase{" --yolo \n", " --yolo", false},
                                           PromptCase{"-", " -", false}, PromptCase{"a -b", "a -b", false},
                                           PromptCase{"\u2212x", "\u2212x", false},
                                           PromptCase{std::string("\0--yolo", 7), " --yolo", false},
                                           PromptCase{std::string("x\0y\0", 4), "xy", false},
                                           PromptCase{std::string(3, '\0'), "", false},
                                           PromptCase{bound, bound, false},
                                           PromptCase{bound + "y", bound, true},
                                           PromptCase{bound.substr(1) + "\u00e9", bound.substr(1), true},
                                           PromptCase{"-" + bound, " -" + bound.substr(1), true}));

// What a stub agent recorded: the folder it ran in, then its arguments.
std::vector<std::string> readRecord(const std::string& path) {
    // A missing file reads as no bytes and gives no fields, so a stub that never ran shows up as a
    // mismatch.
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Each field must end in a NUL. Splitting there keeps line breaks inside arguments whole, and
    // an empty argument still yields an empty field. Bytes after the last NUL are dropped.
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(bytes.substr(start, end - start));
    return fields;
}

class ShellInjection : public ::testing::Test {
protected:
    // The stubs go first on PATH so they are found before any real agent of the same name, and
    // OVRAMAC_TEST_RECORD tells them where to write. Both are set in the test process's own
    // environment, which the shell started later has to inherit.
    void SetUp() override {
        std::filesystem::create_directories(dir / "bin");
        for (const auto* tool : {"claude", "codex", "gemini", "opencode"}) {
            const auto stub = dir / (std::string("bin/") + tool);
            // The stream is a temporary, closed at the end of this statement, so the script is
            // complete before it is made executable and run. The stub writes its folder and then
            // its arguments, each followed by a NUL; the braces send them all through one
            // redirection.
            std::ofstream(stub)
                << "#!/bin/sh\n{ printf '%s\\0' \"$PWD\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
                   "done; } > \"$OVRAMAC_TEST_RECORD\"\n";
            ::chmod(stub.c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        // Copied at once, because the setenv below may invalidate the pointer from getenv.
        savedPath = path ? path : "";
        ::setenv("PATH", (dir / "bin:" + savedPath).c_str(), 1);
        ::setenv("OVRAMAC_TEST_RECORD", record.c_str(), 1);
    }
    // The environment belongs to the whole test process, so later tests would otherwise run with a
    // PATH into this test's folder.
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv("OVRAMAC_TEST_RECORD");
    }

    // Declared first: record is initialised from it, and members are initialised in declaration
    // order.
    TempDir dir;
    std::string record = dir / "record";
    std::string savedPath;
    PosixProcessRunner processes;
};

TEST_F(ShellInjection, TheAgentGetsExactlyThePromptInExactlyTheFolder) {
    // Quotes, expansions and operators are mixed with a command that leaves a trace: if "touch
    // pwned" were run, a file of that name would appear.
    const std::vector<std::string> pieces{"'",
                                          "\"",
                                          "\\",
                                          "$(touch pwned)",
                                          "`touch pwned`",
                                          ";",
                                          "&&",
                                          "||",
                                          "|",
                                          "\n",
                                          "$HOME",
                                          "${PATH}",
                                          "*",
                                          "?",
                                          "~",
                                          "#",
                                          "!",
                                          "%",
                                          "&",
                                          "<",
                                          ">",
                                          " ",
                                          "\t",
                                          "é",
                                          "日本",
                                          "\u2019",
                                          "fix",
                                          "tests",
                                          "-i",
                                          "--",
                                          "$'\\n'",
                                          "\\'",
                                          "'\\''",
                                          "$((1+1))",
                                          "()",
                                          "{}",
                                          "[",
                                          "]"};
    std::mt19937 random(4242);
    // Joins up to most pieces, zero included. For a folder an empty text becomes "x"; for a prompt
    // it stays empty, which covers the launch without one.
    auto generate = [&](int most, bool forPath) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, most)(random);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        if (forPath && text.empty()) text = "x";
        return text;
    };
    // The four tools that have a stub, with the words that stand before the prompt. Nothing else
    // differs between them in what the stub should record.
    const std::vector<std::pair<std::string, std::vector<std::string>>> tools{
        {"claude", {}}, {"codex", {}}, {"gemini", {"-i"}}, {"opencode", {"run"}}};

    for (int i = 0; i < 300; ++i) {
        // Folder names cannot hold "/", so each case gets a folder of its own under the temp dir.
        std::string folder = dir / ("case " + std::to_string(i) + " " + generate(4, true));
        std::filesystem::create_directories(folder);
        const std::string prompt = generate(8, false);
        const auto& [tool, flags] = tools[static_cast<std::size_t>(i) % tools.size()];
        // Otherwise a stub that did not run would leave the previous case's record to be read as
        // this one's.
        std::filesystem::remove(record);

        const auto line = TerminalLauncher::command(request(tool, folder, prompt), MacToolFallbacks());
        ASSERT_TRUE(processes.readOutput({"/bin/sh", {"-c", line}}).has_value());

        std::vector<std::string> expected{folder};
        const auto trimmed = UnicodeText::trimmed(prompt);
        // A blank prompt counts as none, and then the tool's flags are left out too.
        if (!trimmed.empty()) {
            expected.insert(expected.end(), flags.begin(), flags.end());
            // A prompt that would read as an option gets one leading space.
            expected.emplace_back((trimmed.starts_with('-') ? " " : "") + std::string(trimmed));
        }
        ASSERT_EQ(readRecord(record), expected) << "prompt: " << prompt << "\nfolder: " << folder;
    }
    // A command let out of the prompt would run after the cd, inside a case's own folder, hence
    // the recursive walk.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename(), "pwned") << entry.path();
}

// The fuzz target's oracle reads lines this way; it must read them as sh does.
TEST(ShellWordsOracle, ReadsQuotedWordsAsTheShellDoes) {
    using testing::QuotedLine;
    using testing::splitQuoted;
    // Each quoted word is replaced by Q in the returned line, and its decoded text is listed
    // beside it.
    EXPECT_EQ(splitQuoted(R"(cd '/a b' && claude 'it'\''s')"),
              (QuotedLine{"cd Q && claude Q", {"/a b", "it's"}}));
    // One word in five parts: an empty pair, an escaped apostrophe, an empty pair, an escaped
    // backslash, an empty pair. Joined, they give an apostrophe and a backslash.
    EXPECT_EQ(splitQuoted(R"(x ''\'''\\'' y)"), (QuotedLine{"x Q y", {"'\\"}}));
    EXPECT_EQ(splitQuoted("open -a 'Grok Build' ."), (QuotedLine{"open -a Q .", {"Grok Build"}}));
    // An unclosed quote, like the trailing backslash in the next line, gives no result instead of
    // a guess.
    EXPECT_EQ(splitQuoted("cd 'open"), std::nullopt);
    EXPECT_EQ(splitQuoted("cd x\\"), std::nullopt);
}

// Uses the real file system and the real macOS terminal form, but a recording process runner, so
// no window opens.
class TerminalLauncherLaunch : public ::testing::Test {
protected:
    TempDir dir;
    PosixFileSystem fileSystem;
    RecordingProcessRunner processes;
    MacTerminalProgram terminal;
    MacToolFallbacks fallbacks;
    testing::ScriptedCommandLookup shell;
    // Declared last because it is built from the members above it. The empty braces are the search
    // path.
    LaunchPlatform platform{fileSystem, processes, terminal, fallbacks, {}, shell};
};

TEST_F(TerminalLauncherLaunch, StartsOsascriptWithTheLineForAnExistingPath) {
    const auto outcome =
        TerminalLauncher::launch(request("codex", dir.path(), "go"), TerminalMode::automatic, platform);
    EXPECT_EQ(outcome, (LaunchOutcome{LaunchOutcome::Kind::started, request("codex", dir.path(), "go"), {}}));
    ASSERT_EQ(processes.started.size(), 1U);
    // Two layers of quoting are at work: folder and prompt are in single quotes for the shell, and
    // the whole line is in double quotes for AppleScript.
    EXPECT_EQ(processes.started[0], (ProgramLine{"/usr/bin/osascript",
                                                 {"-e", "tell application \"Terminal\" to do script \"cd '" +
                                                            dir.path() + "' && codex 'go'\""}}));

    // A regular file passes the existence test; the cd then fails in the window.
    std::ofstream(dir / "file") << "x";
    EXPECT_TRUE(TerminalLauncher::launch(request("codex", dir / "file", std::nullopt),
                                         TerminalMode::automatic, platform));
}

TEST_F(TerminalLauncherLaunch, StartsNothingForAMissingFolder) {
    EXPECT_EQ(
        TerminalLauncher::launch(request("codex", dir / "gone", "go"), TerminalMode::automatic, platform)
            .kind,
        LaunchOutcome::Kind::folderGone);
    EXPECT_TRUE(processes.started.empty());
}

TEST_F(TerminalLauncherLaunch, StartsNothingForARelativePathOrOneWithANul) {
    // "cd -" would go to $OLDPWD, "cd src" to wherever the shell starts.
    // Each of them exists from where the test runs.
    for (const auto* folder : {"-", "-P", "src"})
        std::filesystem::create_directories(dir / folder);
    // The working folder belongs to the whole process, so it is saved and put back. The checks in
    // between are EXPECT and not ASSERT, which would return before the folder was restored.
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The refusal has to come from the path being relative. "./-P" shows that hiding the dash
    // behind a folder does not help.
    for (const auto* path : {"-", "-P", ".", "src", "./-P"})
        EXPECT_EQ(
            TerminalLauncher::launch(request("codex", path, "go"), TerminalMode::automatic, platform).kind,
            LaunchOutcome::Kind::folderGone)
            << path;
    std::filesystem::current_path(saved);
    // The folder before the NUL exists; the one approved is not it.
    EXPECT_EQ(TerminalLauncher::launch(request("codex", dir.path() + std::string("\0/elsewhere", 11), "go"),
                                       TerminalMode::automatic, platform)
                  .kind,
              LaunchOutcome::Kind::folderGone);
    EXPECT_TRUE(processes.started.empty());
}

TEST_F(TerminalLauncherLaunch, ReportsAFailedStartInTheSystemsWords) {
    // The fake still records the attempt, which is why one entry is expected below: launch tries
    // once and does not retry.
    processes.startSucceeds = false;
    EXPECT_EQ(TerminalLauncher::launch(request("codex", dir.path(), "go"), TerminalMode::automatic, platform),
              (LaunchOutcome{LaunchOutcome::Kind::terminalFailed, request("codex", dir.path(), "go"),
                             "Resource temporarily unavailable"}));
    EXPECT_EQ(processes.started.size(), 1U);
}

// A terminal form that refuses: what it says becomes the outcome's reason, as a sentence's part.
class RefusingTerminal final : public TerminalProgram {
public:
    // Hands back whatever result it was built with, so it also serves for a terminal that did
    // open, as in the tmux test.
    explicit RefusingTerminal(TerminalOpenResult result) : m_result(std::move(result)) {}
    std::optional<ProgramLine> invocation(const std::string&) const override { return std::nullopt; }
    TerminalOpenResult open(const TerminalWindow&, ProcessRunner&) const override { return m_result; }

private:
    TerminalOpenResult m_result;
};

// Where the agent runs instead of a window, and which program is missing, reach the outcome.
TEST_F(TerminalLauncherLaunch, CarriesWhereItRanAndWhichProgramIsMissing) {
    auto inTmux = TerminalOpenResult::opened();
    inTmux.windowId = "@4";
    inTmux.inTmuxBecause = "no terminal emulator is installed";
    const RefusingTerminal tmux(inTmux);
    LaunchPlatform toTmux{fileSystem, processes, tmux, fallbacks, {}, shell};
    const auto started =
        TerminalLauncher::launch(request("codex", dir.path(), "go"), TerminalMode::automatic, toTmux);
    EXPECT_EQ(started.windowId, "@4");
    EXPECT_EQ(started.inTmuxBecause, "no terminal emulator is installed");

    // The reason speaks of a full path, but only the last part of the missing program, "tmux",
    // reaches the outcome.
    const RefusingTerminal missing(
        TerminalOpenResult::tmuxRefused("/usr/bin/tmux: No such file or directory").missing("/usr/bin/tmux"));
    LaunchPlatform withoutTmux{fileSystem, processes, missing, fallbacks, {}, shell};
    const auto refused =
        TerminalLauncher::launch(request("codex", dir.path(), "go"), TerminalMode::tmux, withoutTmux);
    EXPECT_EQ(refused.kind, LaunchOutcome::Kind::tmuxRefused);
    EXPECT_EQ(refused.missingProgram, "tmux");
}

struct RefusalCase {
    std::string_view name;
    TerminalOpenResult opened;
    LaunchOutcome::Kind kind;
    std::string_view reason;
};

// The base fixture already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class TerminalRefusal : public TerminalLauncherLaunch, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TerminalRefusal, BecomesTheOutcomeWithItsReason) {
    const auto& c = GetParam();
    const RefusingTerminal refusing(c.opened);
    LaunchPlatform refused{fileSystem, processes, refusing, fallbacks, {}, shell};
    // The mode is tmux for each row, yet two rows expect terminalFailed: the kind follows what the
    // terminal answered, not the mode that was asked for.
    const auto outcome =
        TerminalLauncher::launch(request("codex", dir.path(), "go"), TerminalMode::tmux, refused);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.reason, c.reason);
}

// Both the line break and the full stop go from "no server running.\n". An empty answer is
// replaced by words, so the sentence built from it has something to say. The last argument names
// the cases, and GoogleTest needs those names to be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Refusals, TerminalRefusal,
    ::testing::Values(
        RefusalCase{"Tmux", TerminalOpenResult::tmuxRefused("command too long"),
                    LaunchOutcome::Kind::tmuxRefused, "command too long"},
        // The sentence adds its own full stop.
        RefusalCase{"TmuxWithAFullStop", TerminalOpenResult::tmuxRefused("no server running.\n"),
                    LaunchOutcome::Kind::tmuxRefused, "no server running"},
        RefusalCase{"NoEmulator",
                    TerminalOpenResult::terminalFailed(std::string(TerminalProgram::noTerminal)),
                    LaunchOutcome::Kind::terminalFailed, "no terminal emulator is installed"},
        RefusalCase{"Silent", TerminalOpenResult::terminalFailed(""), LaunchOutcome::Kind::terminalFailed,
                    "no reason given"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the launch shell will find the tool: the fixed folders and the search path's folders answer
// first, the platform's applications count, and the shell is asked only when none of them has it.
using Kind = LaunchOutcome::Kind;

struct ResolutionCase {
    std::string_view name;
    std::string tool;
    std::vector<std::string> filesInHome; // executables, relative to the home
    // Adds the home's "agents" folder to the search path; a file in that folder is not found
    // without it.
    bool searchPathHasAgents;
    std::optional<std::vector<std::string>> shellKnows;
    bool macApplications;
    LaunchOutcome::Kind kind;
    bool shellAsked;
};

void PrintTo(const ResolutionCase& c, std::ostream* out) {
    *out << c.name;
}

// macOS's applications, installed in the test's home.
class HomeApplications final : public ToolFallbacks {
public:
    explicit HomeApplications(std::string home) : m_home(std::move(home)) {}
    // The line is the real macOS one; only the place where the application is looked for moves.
    std::optional<std::string> openLine(std::string_view toolId) const override {
        return MacToolFallbacks().openLine(toolId);
    }
    // Points into the test's home, so the result does not depend on what is installed on the
    // machine. Only antigravity gets an application here.
    std::vector<std::string> applications(std::string_view toolId) const override {
        if (toolId == "antigravity") return {m_home + "/Applications/Antigravity.app"};
        return {};
    }

private:
    std::string m_home;
};

class CommandResolution : public ::testing::TestWithParam<ResolutionCase> {
protected:
    TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
    RecordingProcessRunner processes;
    testing::RecordingTerminal terminal;
    testing::ScriptedCommandLookup shell;
};

TEST_P(CommandResolution, StartsOnlyWhatTheShellWillFind) {
    const auto& c = GetParam();
    // The folder has to exist, or the launch would be refused as folderGone whatever tools there
    // are.
    std::filesystem::create_directories(home / "web");
    for (const auto& file : c.filesInHome) {
        std::filesystem::create_directories(std::filesystem::path(home / file).parent_path());
        std::ofstream(home / file) << "#!/bin/sh\n";
        std::filesystem::permissions(home / file, std::filesystem::perms::owner_all);
    }
    shell.known = c.shellKnows;
    const HomeApplications mac(home.path());
    // This folder is never created, so the search also has to cope with an entry that does not
    // exist.
    std::vector<std::string> searchPath{home / "empty"};
    if (c.searchPathHasAgents) searchPath.push_back(home / "agents");
    // ".local/bin" is not put on the search path, so a tool found there was found through the
    // fixed folders.
    LaunchPlatform platform{
        fileSystem, processes,
        terminal,   c.macApplications ? static_cast<const ToolFallbacks&>(mac) : ToolFallbacks::none(),
        searchPath, shell};
    const auto outcome = TerminalLauncher::launch(request(c.tool, home / "web", std::nullopt),
                                                  TerminalMode::automatic, platform);
    EXPECT_EQ(outcome.kind, c.kind);
    ASSERT_EQ(terminal.windows.size(), c.kind == LaunchOutcome::Kind::started ? 1U : 0U);
    EXPECT_EQ(!shell.asked.empty(), c.shellAsked);
    // A fixed folder the search path lacks is added to the shell's PATH, last; nothing else is.
    if (!terminal.windows.empty()) {
        // The window is named after the project and the tool that really starts.
        EXPECT_EQ(terminal.windows[0].name, "name");
        EXPECT_EQ(terminal.windows[0].toolName, SupportedAgentTool::launchedFor(c.tool).displayName());
        const auto fixedFolder = c.filesInHome.empty() ? std::string() : home / ".local/bin";
        // Only a tool found in ".local/bin" needs the addition; one in "agents" is already on the
        // search path, and one known to the shell needs none.
        const bool added = c.kind == Kind::started && !c.filesInHome.empty() &&
                           c.filesInHome.front().starts_with(".local/bin/");
        // command is asked for the line with an empty folder, and its first five characters, "cd
        // ''", are cut off. What remains, such as " && codex", follows the expected cd and PATH
        // parts: cd 'H/web' && PATH="$PATH":'H/.local/bin' && codex, with H for the home. Added
        // last, the folder cannot hide a program that PATH already finds.
        EXPECT_EQ(terminal.windows[0].commandLine,
                  "cd '" + home / "web" + "'" + (added ? " && PATH=\"$PATH\":'" + fixedFolder + "'" : "") +
                      TerminalLauncher::command(request(c.tool, "", std::nullopt), platform.fallbacks)
                          .substr(std::string("cd ''").size()));
    }
    if (c.shellAsked) {
        // One question for every name the tool goes by, in their order.
        const auto names = SupportedAgentTool::launchedFor(c.tool).candidateBinaries();
        // For grok-build this is agent, cursor-agent and cursor in one call; a separate question
        // for each name would show as more than one entry.
        EXPECT_EQ(shell.asked, (std::vector<std::vector<std::string>>{{names.begin(), names.end()}}));
    }
}

// Stored in a case, this is an optional that holds an empty list, which is not the same value as
// std::nullopt.
const std::vector<std::string> knowsNone{};

// shellAsked is false where a file or an application settled the matter first.
// KnownByAnotherOfItsNames starts though only cursor is known, as one candidate name is enough.
// NoApplicationFallback and ApplicationFallback have the same file and differ in macApplications:
// the first asks the shell and fails, the second starts without asking. "claude; touch x" is not
// an id, so claude is launched and the rest of that text must not reach the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandResolution,
    ::testing::Values(
        ResolutionCase{
            "InAFixedFolder", "codex", {".local/bin/codex"}, false, knowsNone, false, Kind::started, false},
        ResolutionCase{
            "InTheSearchPath", "gemini", {"agents/gemini"}, true, knowsNone, false, Kind::started, false},
        // A folder that is not on the search path does not count.
        ResolutionCase{"InAFolderNotSearched",
                       "gemini",
                       {"agents/gemini"},
                       false,
                       knowsNone,
                       false,
                       Kind::toolMissing,
                       true},
        ResolutionCase{"KnownToTheShellAlone",
                       "opencode",
                       {},
                       false,
                       std::vector<std::string>{"opencode"},
                       false,
                       Kind::started,
                       true},
        ResolutionCase{"KnownByAnotherOfItsNames",
                       "grok-build",
                       {},
                       false,
                       std::vector<std::string>{"cursor"},
                       false,
                       Kind::started,
                       true},
        ResolutionCase{"KnownNowhere", "opencode", {}, true, knowsNone, false, Kind::toolMissing, true},
        // Another tool's command is not this one's.
        ResolutionCase{"OnlyAnotherToolInstalled",
                       "claude",
                       {".local/bin/codex"},
                       false,
                       knowsNone,
                       false,
                       Kind::toolMissing,
                       true},
        // Text that names no tool starts Claude Code, so Claude Code is what is looked for.
        ResolutionCase{"TextThatNamesNoTool",
                       "claude; touch x",
                       {".local/bin/claude"},
                       false,
                       knowsNone,
                       false,
                       Kind::started,
                       false},
        // Without an application to open (Linux), nothing stands in for a missing command.
        ResolutionCase{"NoApplicationFallback",
                       "antigravity",
                       {"Applications/Antigravity.app"},
                       false,
                       knowsNone,
                       false,
                       Kind::toolMissing,
                       true},
        ResolutionCase{"ApplicationFallback",
                       "antigravity",
                       {"Applications/Antigravity.app"},
                       false,
                       knowsNone,
                       true,
                       Kind::started,
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovramac
