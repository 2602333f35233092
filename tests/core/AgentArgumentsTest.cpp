/*
 * Checks what an agent program really receives when a launch line runs in a real shell. Each test
 * puts stub programs under the names it needs into a temporary bin folder, turns a LaunchRequest
 * into a shell line with TerminalLauncher::command, runs it, and reads back the JSON record each
 * started stub appended. The stubs are found through PATH and told where to write by another
 * variable, so the process environment is shared state that the fixture sets before a test and
 * puts back after it. Installing comes before running, and a run first removes the record of the
 * one before.
 */
#include "ovramac/SessionCommandParser.h"
#include "ovramac/TerminalLauncher.h"
#include "ovramac/platform/mac/MacToolFallbacks.h"

#include "ovramac/platform/posix/PosixProcessRunner.h"

#include "fixtures/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace ovramac {
namespace {

using testing::TempDir;

// An agent CLI as far as its arguments go: a real option parser (argparse) that knows the
// options that matter, records what it took as options and as the prompt, and exits as told.
constexpr std::string_view stubAgent = R"(#!/usr/bin/env python3
import argparse, json, os, sys

name = os.path.basename(sys.argv[0])
record = {"program": name, "cwd": os.getcwd(), "options": [], "prompt": None}

def save():
    with open(os.environ["OVRAMAC_TEST_RECORD"], "a") as out:
        out.write(json.dumps(record) + "\n")

def refuse(message):
    record["error"] = message
    save()
    sys.exit(2)

parser = argparse.ArgumentParser(prog=name, add_help=False, allow_abbrev=False)
parser.error = refuse
for flag in ("--dangerously-skip-permissions", "--yolo", "--print", "--help", "-p", "-h"):
    parser.add_argument(flag, action="store_true")
if name == "gemini":
    parser.add_argument("-i", "--prompt-interactive", dest="prompt")
if name == "opencode":
    parser.add_argument("command")
if name != "gemini":
    parser.add_argument("prompt", nargs="*")
args, unknown = parser.parse_known_args()
taken = vars(args)
record["options"] = sorted(k for k, v in taken.items() if v is True) + unknown
prompt = taken.get("prompt")
record["prompt"] = " ".join(prompt) if isinstance(prompt, list) else prompt
if name == "opencode":
    record["command"] = taken["command"]
save()
sys.exit(int(os.environ.get("OVRAMAC_STUB_EXIT", "0")))
)";

class AgentArguments : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::create_directories(folder);
        const char* path = std::getenv("PATH");
        // getenv gives null for an unset variable, and a string can't be built from null, so that
        // case is kept as an empty text.
        savedPath = path ? path : "";
        // Only the stubs and the system: no real agent on the way.
        ::setenv("PATH", (dir / "bin:/usr/bin:/bin").c_str(), 1);
        ::setenv("OVRAMAC_TEST_RECORD", record.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv("OVRAMAC_TEST_RECORD");
        ::unsetenv("OVRAMAC_STUB_EXIT");
    }

    // The same script goes under each name. It takes its program from the last part of argv[0], so
    // as "gemini" it knows -i and as "opencode" it wants a command before the prompt.
    void install(std::initializer_list<const char*> programs) {
        for (const auto* program : programs) {
            const auto stub = dir / (std::string("bin/") + program);
            std::ofstream(stub) << stubAgent;
            ::chmod(stub.c_str(), 0755);
        }
    }

    // Runs the request's line in a real shell; gives what each program it started recorded.
    std::vector<nlohmann::json> run(const LaunchRequest& request) {
        std::filesystem::remove(record);
        // The macOS forms, whose fallback `open` is a stub here.
        const auto line = TerminalLauncher::command(request, MacToolFallbacks());
        // An expectation and not an assertion, because gtest's ASSERT macros need a function that
        // returns void. It also has to hold for stubs that exit 1 or 130, so it says nothing of
        // the agent's success; callers judge by the records.
        EXPECT_TRUE(processes.readOutput({"/bin/sh", {"-c", line}}).has_value()) << line;
        std::vector<nlohmann::json> records;
        std::ifstream file(record);
        // json.dumps escapes line breaks, so one line is one program even if its prompt has
        // several lines. When nothing started there is no file, the loop reads nothing, and the
        // caller gets an empty list.
        for (std::string text; std::getline(file, text);)
            records.push_back(nlohmann::json::parse(text));
        return records;
    }

    LaunchRequest request(std::string tool, std::optional<std::string> prompt) const {
        return {std::move(tool), {"1", "web", folder, "claude"}, std::move(prompt)};
    }

    // Declared first because members are built in declaration order and the two paths below start
    // from it.
    TempDir dir;
    std::string folder = dir / "web";
    std::string record = dir / "record";
    std::string savedPath;
    PosixProcessRunner processes;
};

struct ToolCase {
    const char* tool;
    const char* program; // what the line starts for a prompt
};

const std::vector<ToolCase> everyPromptForm{{"claude", "claude"},   {"codex", "codex"},
                                            {"gemini", "gemini"},   {"opencode", "opencode"},
                                            {"antigravity", "agy"}, {"grok-build", "agent"}};

// Prompts an agent's parser would take as options, or as the end of them.
const std::vector<std::string> optionLikePrompts{
    "--dangerously-skip-permissions", "--yolo", "-i --yolo", "-p", "--help", "--", "-", "-yolo", "--print=x"};

TEST_F(AgentArguments, NoPromptIsEverTakenAsAnOption) {
    install({"claude", "codex", "gemini", "opencode", "agy", "agent"});
    for (const auto& [tool, program] : everyPromptForm) {
        for (const auto& prompt : optionLikePrompts) {
            // The padding has to go and one space has to stay: "  --yolo\n" arrives as " --yolo".
            // With that space in front the argument no longer starts with a hyphen, so argparse
            // takes it as text and not as an option.
            const auto records = run(request(tool, "  " + prompt + "\n"));
            ASSERT_EQ(records.size(), 1U) << tool << " " << prompt;
            const auto& got = records[0];
            EXPECT_EQ(got["program"], program);
            // A refused line also has an empty options list, because the stub saves its error
            // before it fills the options in. The options check below would not notice a refusal
            // by itself.
            EXPECT_FALSE(got.contains("error")) << tool << " " << prompt << ": " << got.dump();
            EXPECT_EQ(got["options"], nlohmann::json::array()) << tool << " " << prompt;
            EXPECT_EQ(got["prompt"], " " + prompt) << tool;
            EXPECT_EQ(got["cwd"], folder);
            if (std::string(tool) == "opencode") {
                EXPECT_EQ(got["command"], "run");
            }
        }
    }
}

// What the phone says goes through the parser, in both forms, and reaches the agent as its prompt.
TEST_F(AgentArguments, SpokenOptionsReachTheAgentAsItsPrompt) {
    install({"claude", "codex", "gemini"});
    const std::vector<ApprovedProject> projects{{"1", "web", folder, "claude"}};
    const std::vector<std::pair<std::string, std::string>> spoken{
        {"start claude in web and ask it to --dangerously-skip-permissions",
         "--dangerously-skip-permissions"},
        {"start gemini in web and ask it to -i --yolo", "-i --yolo"},
        {"[AUTO_LAUNCH] --dangerously-skip-permissions", "--dangerously-skip-permissions"},
        {"[AUTO_LAUNCH] --yolo use codex", "--yolo use codex"},
    };
    // In the last text "use codex" stays part of the prompt, so " --yolo use codex" is what the
    // agent gets.
    for (const auto& [text, prompt] : spoken) {
        const auto parsed = SessionCommandParser::parse(text, projects);
        ASSERT_TRUE(parsed.has_value()) << text;
        const auto records = run(*parsed);
        ASSERT_EQ(records.size(), 1U) << text;
        EXPECT_EQ(records[0]["options"], nlohmann::json::array()) << text;
        EXPECT_EQ(records[0]["prompt"], " " + prompt) << text;
    }
}

TEST_F(AgentArguments, ANulIsDroppedAndTheAgentStillRuns) {
    install({"claude"});
    // The length is given because a plain literal would end at the NUL: "fix", the NUL, a space
    // and "--yolo" make 3 + 1 + 1 + 6 = 11 bytes. The text starts with a letter, so no space is
    // put in front of it.
    const auto records = run(request("claude", std::string("fix\0 --yolo", 11)));
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["prompt"], "fix --yolo");
    EXPECT_EQ(records[0]["options"], nlohmann::json::array());
}

TEST_F(AgentArguments, AnOverlongPromptIsCutToFitOneArgument) {
    install({"codex"});
    // More than one argument may hold (128 KiB on Linux), with two-byte characters throughout.
    std::string prompt;
    // Two bytes at a time end at exactly 140000 bytes, or 70000 characters, which is above the
    // 131072 bytes of 128 KiB.
    while (prompt.size() < 140000)
        prompt += "\u00e9";
    const auto records = run(request("codex", prompt));
    ASSERT_EQ(records.size(), 1U);
    const auto got = records[0]["prompt"].get<std::string>();
    // EXPECT_TRUE keeps a failure down to a byte count, where EXPECT_EQ would print both long
    // texts.
    EXPECT_TRUE(got == prompt.substr(0, TerminalLauncher::maximumPromptBytes)) << got.size() << " bytes";
    EXPECT_TRUE(TerminalLauncher::agentPrompt(prompt).shortened);
}

// An agent that fails, or that the user stops with Ctrl-C, never starts the next program.
TEST_F(AgentArguments, AFallbackRunsOnlyWhenTheProgramIsMissing) {
    install({"agy", "agent", "cursor-agent", "cursor", "open"});
    // 130 is what a shell reports for a program ended by Ctrl-C: 128 plus signal number 2.
    for (const auto* exitCode : {"1", "130"}) {
        ::setenv("OVRAMAC_STUB_EXIT", exitCode, 1);
        for (const auto& [tool, program] :
             {std::pair{"antigravity", "agy"}, std::pair{"grok-build", "agent"}}) {
            const auto records = run(request(tool, "fix the tests"));
            // The stubs append to one file, so a fallback started after the failure would show as
            // a second record.
            ASSERT_EQ(records.size(), 1U) << tool << " exiting " << exitCode;
            EXPECT_EQ(records[0]["program"], program);
        }
        // Without a prompt grok-build starts cursor, even though agent is installed.
        const auto bare = run(request("grok-build", std::nullopt));
        ASSERT_EQ(bare.size(), 1U) << "exiting " << exitCode;
        EXPECT_EQ(bare[0]["program"], "cursor");
    }
    ::unsetenv("OVRAMAC_STUB_EXIT");

    // Missing programs are stepped over, in order.
    std::filesystem::remove(dir / "bin/agent");
    auto records = run(request("grok-build", "fix the tests"));
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["program"], "cursor-agent");
    EXPECT_EQ(records[0]["prompt"], "fix the tests");
    std::filesystem::remove(dir / "bin/cursor-agent");
    records = run(request("grok-build", "fix the tests"));
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["program"], "cursor");
    // cursor is given the current folder as "." and not the prompt.
    EXPECT_EQ(records[0]["prompt"], ".");
    std::filesystem::remove(dir / "bin/agy");
    records = run(request("antigravity", "fix the tests"));
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["program"], "open");
}

} // namespace
} // namespace ovramac
