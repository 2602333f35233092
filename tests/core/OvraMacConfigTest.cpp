/*
 * Tests reading the address and key from a JSON file. load gives a config when the whole file is
 * one valid JSON object with string members url and key, and an empty optional otherwise, so a
 * caller sees a single kind of failure. defaultURL supplies the usual path below the home
 * directory of the file system it is passed.
 */
#include "ovramac/OvraMacConfig.h"

#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace ovramac {

// The key is a credential: a failing assertion must not print it.
void PrintTo(const OvraMacConfig& config, std::ostream* out) {
    *out << "{url: \"" << config.url << "\", key: " << config.key.size() << " bytes}";
}

namespace {

using testing::TempDir;
using testing::TestFileSystem;

struct LoadCase {
    std::string_view name;
    std::string_view contents;
    std::optional<OvraMacConfig> expected;
};

class OvraMacConfigLoad : public ::testing::TestWithParam<LoadCase> {};

// The file is written in binary mode so that the bytes of a case, ill-formed ones included, reach
// the parser unchanged.
TEST_P(OvraMacConfigLoad, ReadsAnObjectWithStringUrlAndKey) {
    TempDir home;
    TestFileSystem fileSystem(home.path());
    const auto path = home / "config.json";
    std::ofstream(path, std::ios::binary) << GetParam().contents;
    EXPECT_EQ(OvraMacConfig::load(path, fileSystem), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OvraMacConfigLoad,
    ::testing::Values(LoadCase{"Complete", R"({"url":"https://ovra.example/mcp","key":"k-1"})",
                               OvraMacConfig{"https://ovra.example/mcp", "k-1"}},
                      LoadCase{"MemberOrderFreeAndExtraIgnored",
                               R"({"key":"k","extra":[1,2],"url":"http:\/\/h"})",
                               OvraMacConfig{"http://h", "k"}},
                      LoadCase{"EmptyStringsAccepted", R"({"url":"","key":""})", OvraMacConfig{"", ""}},
                      LoadCase{"KeyMissing", R"({"url":"http://h"})", std::nullopt},
                      LoadCase{"KeyNull", R"({"url":"http://h","key":null})", std::nullopt},
                      LoadCase{"UrlNumber", R"({"url":8080,"key":"k"})", std::nullopt},
                      LoadCase{"TopLevelArray", R"([{"url":"http://h","key":"k"}])", std::nullopt},
                      LoadCase{"NotJson", "url=http://h", std::nullopt}, LoadCase{"Empty", "", std::nullopt},
                      LoadCase{"TrailingGarbage", R"({"url":"h","key":"k"} x)", std::nullopt},
                      LoadCase{"IllFormedUtf8", "{\"url\":\"h\",\"key\":\"\xff\"}", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OvraMacConfigLoadFailures, MissingFileOrDirectoryGivesNothing) {
    TempDir home;
    TestFileSystem fileSystem(home.path());
    EXPECT_EQ(OvraMacConfig::load(home / "absent.json", fileSystem), std::nullopt);
    // On POSIX systems a directory can be opened for reading and just the read fails, so load has
    // to handle both kinds of error.
    EXPECT_EQ(OvraMacConfig::load(home.path(), fileSystem), std::nullopt);
}

TEST(OvraMacConfigLocation, IsUnderTheHomeDirectoryAskedForEachTime) {
    TempDir home;
    TestFileSystem fileSystem(home.path());
    EXPECT_EQ(OvraMacConfig::defaultURL(fileSystem), home.path() + "/.ovra/config.json");

    // An output stream does not create missing folders; without this step the config would
    // silently not be written.
    std::filesystem::create_directories(home / ".ovra");
    std::ofstream(home / ".ovra/config.json") << R"({"url":"http://127.0.0.1:1","key":"secret"})";
    EXPECT_EQ(OvraMacConfig::load(OvraMacConfig::defaultURL(fileSystem), fileSystem),
              (OvraMacConfig{"http://127.0.0.1:1", "secret"}));

    // This home holds no config. If defaultURL remembered the first home it was asked about, the
    // file written above would be loaded here.
    TestFileSystem movedHome(home / "elsewhere");
    EXPECT_EQ(OvraMacConfig::load(OvraMacConfig::defaultURL(movedHome), movedHome), std::nullopt);
}

} // namespace
} // namespace ovramac
