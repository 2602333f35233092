#include "ovramac/ToolReply.h"

#include <functional>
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

// A body made when its test runs: the large ones would otherwise be built each time the program
// starts, which is once for every test it holds.
using Body = std::function<std::string()>;

Body bodyOf(std::string text) {
    return [text = std::move(text)] { return text; };
}
Body answerWith(std::size_t items, std::string item) {
    return [items, item = std::move(item)] { return answerOf(items, item); };
}

struct ReplyCase {
    std::string name;
    int status;
    Body body;
    std::optional<std::size_t> saidItems; // nothing: no result at all
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class ToolReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ToolReplyTest, ReadsTheStructuredResult) {
    const auto& c = GetParam();
    const auto result = ToolReply::structuredResult(c.status, c.body());
    ASSERT_EQ(result.has_value(), c.saidItems.has_value());
    if (c.saidItems) {
        EXPECT_EQ(result->at("user_said").size(), *c.saidItems);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolReplyTest,
    ::testing::Values(
        ReplyCase{"oneLine", 200, answerWith(1, R"("start codex")"), 1},
        ReplyCase{"notOk", 401, answerWith(1, R"("start codex")"), std::nullopt},
        ReplyCase{"notJson", 200, bodyOf("<html>"), std::nullopt},
        ReplyCase{"noStructuredContent", 200, bodyOf(R"({"result":{"content":[]}})"), std::nullopt},
        // Each item is one value; the answer's objects, array, version and id are six more.
        ReplyCase{"atTheBound", 200, answerWith(ToolReply::maximumValues - 6, R"("")"),
                  ToolReply::maximumValues - 6},
        ReplyCase{"pastTheBound", 200, answerWith(ToolReply::maximumValues - 5, R"("")"),
                  ToolReply::maximumValues - 6},
        // About 3 MB, well inside the size bound: what is past the bound is dropped.
        ReplyCase{"aMillionEmptyItems", 200, answerWith(1000000, R"("")"), ToolReply::maximumValues - 6},
        // Objects and arrays dropped past the bound are skipped whole, at no cost per element kept.
        ReplyCase{"aMillionEmptyObjects", 200, answerWith(1000000, "{}"), ToolReply::maximumValues - 6},
        ReplyCase{"aMillionNestedItems", 200, answerWith(1000000, R"([{"text":[]}])"),
                  (ToolReply::maximumValues - 6) / 3 + 1},
        ReplyCase{"truncated", 200, bodyOf(answerOf(3, "{}").substr(0, 70)), std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A member whose value is past the bound is left out whole: no member without its value.
TEST(ToolReplyBound, LeavesNoMemberWithoutItsValue) {
    auto body = answerOf(ToolReply::maximumValues, R"("")");
    body.insert(body.size() - 2, R"(,"phone_live":true,"later":{"a":1})");
    const auto result = ToolReply::structuredResult(200, body);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size(), 1U) << result->dump().substr(0, 200);
    EXPECT_FALSE(result->contains("phone_live"));
}

// Nested far deeper than the app ever reads: the members near the top still read, the depths are
// not kept.
TEST(ToolReplyDepth, KeepsTheTopOfADeepReply) {
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += '[';
    deep += '1';
    for (int i = 0; i < 200000; ++i)
        deep += ']';
    const auto result = ToolReply::structuredResult(
        200, R"({"result":{"structuredContent":{"phone_live":true,"deep":)" + deep + "}}}");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value("phone_live", false), true);
    std::size_t depth = 0;
    for (const auto* level = &result->at("deep"); level->is_array() && !level->empty(); level = &level->at(0))
        ++depth;
    EXPECT_LT(depth, ToolReply::maximumDepth);
}

} // namespace
} // namespace ovramac
