/*
 * Checks the exact text that an allow or deny decision becomes for a given tool. Tools that read
 * the answer from their hook get it from hookOutput(), which gives nothing for the others, and
 * OpenCode gets a reply body instead. Both are built from a PermissionAnswer that is created from
 * one flag.
 */
#include "ovramac/PermissionAnswer.h"

#include "fixtures/Printers.h"

#include <gtest/gtest.h>

namespace ovramac {

namespace {

using Tool = SupportedAgentTool;

struct AnswerCase {
    std::string_view name;
    Tool tool;
    bool allow;
    // Empty means that the tool gets no answer through its hook, which differs from an empty
    // string.
    std::optional<std::string> hookOutput;
};

class PermissionAnswerHook : public ::testing::TestWithParam<AnswerCase> {};

// The comparison is on text, not on parsed JSON, so a change in key order or spacing fails here
// too.
TEST_P(PermissionAnswerHook, IsWhatTheAgentReadsFromItsHook) {
    const auto& c = GetParam();
    EXPECT_EQ(PermissionAnswer{c.allow}.hookOutput(c.tool), c.hookOutput);
}

// The shape both programs obeyed when run: allow closes the dialog, deny tells the model why.
constexpr auto allowed =
    R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";
// The two raw literals are joined into one string; the space before the first one closes is what
// separates "this" from "from".
constexpr auto denied =
    R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"The person denied this )"
    R"(from their phone."},"hookEventName":"PermissionRequest"}})";

INSTANTIATE_TEST_SUITE_P(Tools, PermissionAnswerHook,
                         ::testing::Values(AnswerCase{"ClaudeAllow", Tool::claude, true, allowed},
                                           AnswerCase{"ClaudeDeny", Tool::claude, false, denied},
                                           AnswerCase{"CodexAllow", Tool::codex, true, allowed},
                                           AnswerCase{"CodexDeny", Tool::codex, false, denied},
                                           // Gemini CLI's hooks cannot approve; OpenCode answers by a call.
                                           AnswerCase{"Gemini", Tool::gemini, true, std::nullopt},
                                           AnswerCase{"OpenCode", Tool::opencode, true, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// An allow covers this one request: the reply is "once", not a lasting permission.
TEST(PermissionAnswer, OpenCodeIsAnsweredOnceOrRejected) {
    EXPECT_EQ(PermissionAnswer{true}.openCodeReplyBody(), R"({"reply":"once"})");
    EXPECT_EQ(PermissionAnswer{false}.openCodeReplyBody(), R"({"reply":"reject"})");
}

} // namespace

} // namespace ovramac
