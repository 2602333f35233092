#include "ovramac/ConfigWriter.h"

#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

using Problem = ConfigWriter::Problem;
using testing::TempDir;
using testing::TestFileSystem;
namespace fs = std::filesystem;

struct InputCase {
    std::string_view name;
    std::string_view url;
    std::string_view key;
    std::optional<Problem> expected;
};

class ConfigWriterCheck : public ::testing::TestWithParam<InputCase> {};

TEST_P(ConfigWriterCheck, TakesHttpAddressesWithAHostAndAVisibleKey) {
    const auto& c = GetParam();
    EXPECT_EQ(ConfigWriter::check(ConfigWriter::cleaned(c.url, c.key)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ConfigWriterCheck,
    ::testing::Values(
        InputCase{"Https", "https://ovra.example/mcp", "k-1", std::nullopt},
        InputCase{"HttpWithPort", "http://127.0.0.1:7777", "k", std::nullopt},
        InputCase{"SchemeInCapitals", "HTTPS://Ovra.Example", "k", std::nullopt},
        InputCase{"BlanksAroundTrimmed", "  https://ovra.example \n", "\tkey \n", std::nullopt},
        InputCase{"Ipv6Literal", "http://[::1]:8080/mcp", "k", std::nullopt},
        InputCase{"InternationalHost", "https://bücher.example", "k", std::nullopt},
        InputCase{"AtInThePathIsNoUser", "https://ovra.example/u/@me", "k", std::nullopt},
        InputCase{"QueryKept", "https://ovra.example/mcp?v=2", "k", std::nullopt},
        InputCase{"Escapes", "https://ovra.example/a%20b", "k", std::nullopt},
        InputCase{"KeyPunctuation", "https://h", "sk_live-AZ09.~+/=", std::nullopt},
        InputCase{"AddressEmpty", "", "k", Problem::addressMissing},
        InputCase{"AddressBlank", "   ", "k", Problem::addressMissing},
        InputCase{"NoScheme", "ovra.example", "k", Problem::addressNotHttp},
        InputCase{"FtpScheme", "ftp://ovra.example", "k", Problem::addressNotHttp},
        InputCase{"FileScheme", "file:///etc/passwd", "k", Problem::addressNotHttp},
        InputCase{"SchemeWithoutSlashes", "https:ovra.example", "k", Problem::addressNotHttp},
        InputCase{"NoHost", "https://", "k", Problem::addressWithoutHost},
        InputCase{"OnlyAPath", "https:///mcp", "k", Problem::addressWithoutHost},
        InputCase{"PortWithoutHost", "http://:80", "k", Problem::addressWithoutHost},
        InputCase{"EmptyIpv6", "http://[]", "k", Problem::addressWithoutHost},
        InputCase{"UserAndPassword", "https://me:secret@ovra.example", "k", Problem::addressWithCredentials},
        InputCase{"UserOnly", "https://me@ovra.example", "k", Problem::addressWithCredentials},
        InputCase{"HostHiddenBehindAt", "https://ovra.example@other.host/", "k",
                  Problem::addressWithCredentials},
        InputCase{"PortZero", "http://h:0", "k", Problem::addressBadPort},
        InputCase{"PortTooLarge", "http://h:65536", "k", Problem::addressBadPort},
        InputCase{"PortNotANumber", "http://h:http", "k", Problem::addressBadPort},
        InputCase{"PortEmpty", "http://h:/", "k", Problem::addressBadPort},
        InputCase{"SpaceInside", "https://ovra example", "k", Problem::addressBadCharacters},
        InputCase{"LineBreakInside", "https://ovra.example/\nx", "k", Problem::addressBadCharacters},
        InputCase{"BadEscape", "https://ovra.example/%zz", "k", Problem::addressBadCharacters},
        InputCase{"EscapeCutShort", "https://ovra.example/%4", "k", Problem::addressBadCharacters},
        InputCase{"BracketNeverClosed", "http://[::1", "k", Problem::addressBadCharacters},
        InputCase{"HostPunctuation", "https://ovra!.example", "k", Problem::addressBadCharacters},
        InputCase{"IllFormedUtf8", "https://h\xff", "k", Problem::addressBadCharacters},
        InputCase{"KeyEmpty", "https://h", "", Problem::keyMissing},
        InputCase{"KeyBlank", "https://h", " \t", Problem::keyMissing},
        InputCase{"KeyWithSpace", "https://h", "two words", Problem::keyBadCharacters},
        InputCase{"KeyWithLineBreak", "https://h", "a\r\nX-Other: 1", Problem::keyBadCharacters},
        InputCase{"KeyNotAscii", "https://h", "clé", Problem::keyBadCharacters}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigWriterSentences, EveryProblemHasOneSentence) {
    for (const auto problem :
         {Problem::addressMissing, Problem::addressNotHttp, Problem::addressWithoutHost,
          Problem::addressWithCredentials, Problem::addressBadPort, Problem::addressBadCharacters,
          Problem::keyMissing, Problem::keyBadCharacters, Problem::notWritten, Problem::notRegularFile}) {
        const auto sentence = ConfigWriter::sentence(problem);
        ASSERT_FALSE(sentence.empty());
        EXPECT_TRUE(sentence.ends_with('.')) << sentence;
    }
}

struct MergeCase {
    std::string_view name;
    std::optional<std::string_view> existing;
    std::string_view expected;
};

class ConfigWriterMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ConfigWriterMerge, SetsUrlAndKeyAndKeepsEveryOtherMember) {
    EXPECT_EQ(ConfigWriter::merged(GetParam().existing, {"https://new.example", "k2"}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigWriterMerge,
    ::testing::Values(
        MergeCase{"NoFile", std::nullopt, R"({"url":"https://new.example","key":"k2"})"},
        MergeCase{"ReplacedInPlace", R"({"key":"old","team":{"id":7},"url":"http://old"})",
                  R"({"key":"k2","team":{"id":7},"url":"https://new.example"})"},
        MergeCase{"UnknownMembersKeptInOrder", R"({"z":1,"a":[true,null],"é":"ü"})",
                  R"({"z":1,"a":[true,null],"é":"ü","url":"https://new.example","key":"k2"})"},
        MergeCase{"WrongTypesReplaced", R"({"url":5,"key":null})",
                  R"({"url":"https://new.example","key":"k2"})"},
        MergeCase{"NotJsonStartsAfresh", "url=http://old", R"({"url":"https://new.example","key":"k2"})"},
        MergeCase{"ArrayStartsAfresh", R"([1,2])", R"({"url":"https://new.example","key":"k2"})"},
        MergeCase{"IllFormedUtf8StartsAfresh", "{\"x\":\"\xff\"}",
                  R"({"url":"https://new.example","key":"k2"})"}),
    [](const auto& info) { return std::string(info.param.name); });

class ConfigWriterSave : public ::testing::Test {
protected:
    static fs::perms modeOf(const std::string& path) { return fs::status(path).permissions(); }

    TempDir home;
    TestFileSystem fileSystem{home.path()};
    std::string path = home / ".ovra/config.json";
};

TEST_F(ConfigWriterSave, WritesTheFileForTheUserAloneInAPrivateFolder) {
    const auto oldMask = ::umask(0);
    const auto problem = ConfigWriter::save(path, " https://ovra.example/mcp ", "k-9\n", fileSystem);
    ::umask(oldMask);
    ASSERT_EQ(problem, std::nullopt);
    EXPECT_EQ(fileSystem.readFile(path), R"({"url":"https://ovra.example/mcp","key":"k-9"})");
    EXPECT_EQ(modeOf(path), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(modeOf(home / ".ovra"), fs::perms::owner_all);
    EXPECT_EQ(OvraMacConfig::load(path, fileSystem), (OvraMacConfig{"https://ovra.example/mcp", "k-9"}));
    // Nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / ".ovra"), fs::directory_iterator()), 1);
}

TEST_F(ConfigWriterSave, KeepsWhatTheInstallerWroteAndTightensTheModes) {
    fs::create_directories(home / ".ovra");
    fs::permissions(home / ".ovra", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                        fs::perms::others_exec);
    std::ofstream(path) << R"({"url":"http://old","key":"old","device":"mac-1"})";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    ASSERT_EQ(ConfigWriter::save(path, "http://127.0.0.1:7777", "new", fileSystem), std::nullopt);
    EXPECT_EQ(fileSystem.readFile(path), R"({"url":"http://127.0.0.1:7777","key":"new","device":"mac-1"})");
    EXPECT_EQ(modeOf(path), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(modeOf(home / ".ovra"), fs::perms::owner_all);
}

TEST_F(ConfigWriterSave, BadInputWritesNothing) {
    EXPECT_EQ(ConfigWriter::save(path, "ftp://h", "k", fileSystem), Problem::addressNotHttp);
    EXPECT_EQ(ConfigWriter::save(path, "https://h", "", fileSystem), Problem::keyMissing);
    EXPECT_FALSE(fs::exists(home / ".ovra"));

    fs::create_directories(home / ".ovra");
    std::ofstream(path) << "kept";
    EXPECT_EQ(ConfigWriter::save(path, "https://me:pw@h", "k", fileSystem), Problem::addressWithCredentials);
    // An address the file's reader would refuse is refused here, after the rules of its own; it
    // gets the address as it would be stored.
    std::string asked;
    const auto refusing = [&](std::string_view url) {
        asked = url;
        return false;
    };
    EXPECT_EQ(ConfigWriter::save(path, " https://h ", "k", fileSystem, refusing),
              Problem::addressBadCharacters);
    EXPECT_EQ(asked, "https://h");
    EXPECT_EQ(ConfigWriter::save(path, "ftp://h", "k", fileSystem, refusing), Problem::addressNotHttp);
    EXPECT_EQ(fileSystem.readFile(path), "kept");
}

TEST_F(ConfigWriterSave, AFailedWriteSaysSoAndLeavesTheOldFile) {
    fs::create_directories(home / ".ovra");
    std::ofstream(path) << "kept";
    fileSystem.failWrite = [&](const std::string& target) { return target == path; };
    EXPECT_EQ(ConfigWriter::save(path, "https://h", "k", fileSystem), Problem::notWritten);
    EXPECT_EQ(fileSystem.readFile(path), "kept");

    // The folder is a file: works as root too, where permission bits stop nothing.
    TempDir other;
    TestFileSystem otherFileSystem(other.path());
    std::ofstream(other / ".ovra") << "a file";
    EXPECT_EQ(ConfigWriter::save(other / ".ovra/config.json", "https://h", "k", otherFileSystem),
              Problem::notWritten);

    // A FIFO where the file goes is named as such, and neither read nor replaced.
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(ConfigWriter::save(path, "https://h", "k", fileSystem), Problem::notRegularFile);
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
}

} // namespace
} // namespace ovramac
