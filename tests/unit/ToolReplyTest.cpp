#include "ovramac/ToolReply.h"

#include <gtest/gtest.h>
#include <string>

namespace ovramac {
namespace {

// A listen answer whose "user_said" holds `items` copies of `item`.
std::string answerOf(std::size_t items, const std::string& item) {
    std::string said;
    for (std::size_t i = 0; i < items; ++i)
        said += (i ? "," : "") + item;
    return R"({"jsonrpc":"2.0","id":1,"result":{"structuredContent":{"user_said":[)" + said + "]}}}";
}

struct ReplyCase {
    std::string name;
    int status;
    std::string body;
    std::optional<std::size_t> saidItems; // nothing: no result at all
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class ToolReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ToolReplyTest, ReadsTheStructuredResult) {
    const auto& c = GetParam();
    const auto result = ToolReply::structuredResult(c.status, c.body);
    ASSERT_EQ(result.has_value(), c.saidItems.has_value());
    if (c.saidItems) {
        EXPECT_EQ(result->at("user_said").size(), *c.saidItems);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolReplyTest,
    ::testing::Values(ReplyCase{"oneLine", 200, answerOf(1, R"("start codex")"), 1},
                      ReplyCase{"notOk", 401, answerOf(1, R"("start codex")"), std::nullopt},
                      ReplyCase{"notJson", 200, "<html>", std::nullopt},
                      ReplyCase{"noStructuredContent", 200, R"({"result":{"content":[]}})", std::nullopt},
                      // Each item is one value; the answer's objects, array, version and id are six more.
                      ReplyCase{"atTheBound", 200, answerOf(ToolReply::maximumValues - 6, R"("")"),
                                ToolReply::maximumValues - 6},
                      ReplyCase{"pastTheBound", 200, answerOf(ToolReply::maximumValues - 5, R"("")"),
                                std::nullopt},
                      // About 3 MB, well inside the size bound: read as nothing, not as a tree.
                      ReplyCase{"aMillionEmptyItems", 200, answerOf(1000000, R"("")"), std::nullopt}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace ovramac
