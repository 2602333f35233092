/*
 * Checks that shellQuoted wraps text in single quotes, writes an inner one as '\'' and leaves
 * other characters unchanged.
 */
#include "ovramac/platform/ShellQuoted.h"

#include <gtest/gtest.h>

namespace ovramac {
namespace {

TEST(ShellQuoted, WrapsInSingleQuotesAndEscapesOnlyThem) {
    EXPECT_EQ(shellQuoted(""), "''");
    EXPECT_EQ(shellQuoted("I'd like tests"), R"('I'\''d like tests')");
    EXPECT_EQ(shellQuoted("a \"b\" \\ $c\nd\u2019"), "'a \"b\" \\ $c\nd\u2019'");
}

} // namespace
} // namespace ovramac
