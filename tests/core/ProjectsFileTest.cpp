/*
 * Checks how the list of approved projects is turned into JSON and back, and how that JSON is
 * loaded from and saved to disk. The decode and encode tests work on bytes alone. The disk tests
 * use a fixture with its own temporary home, plant files directly where save would not write such
 * bytes, and then look at both the returned values and what is left in the folder. Across them
 * runs one rule: a file that cannot be decoded is reported, left alone by load, and copied aside
 * by save when the caller asks for it.
 */
#include "ovramac/ProjectsFile.h"

#include "fixtures/Printers.h"

#include "fakes/TestFileSystem.h"
#include "fixtures/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace ovramac {

namespace {

using testing::TempDir;
using testing::TestFileSystem;
using Projects = std::vector<ApprovedProject>;

struct DecodeCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    std::string_view name;
    std::string_view bytes;
    // No value means the bytes are refused as a whole, which differs from an empty list: "[]"
    // decodes to zero projects, while "" is refused.
    std::optional<Projects> expected;
};

class ProjectsFileDecode : public ::testing::TestWithParam<DecodeCase> {};

// One bad element spoils the whole result. In SecondElementLacksDefaultTool the first element is
// complete, yet nothing of it is returned.
TEST_P(ProjectsFileDecode, IsAllOrNothing) {
    EXPECT_EQ(ProjectsFile::decode(GetParam().bytes), GetParam().expected);
}

// The accepted rows show what decoding tolerates: members in another order, slashes with or
// without a backslash, unknown tool names, extra members and repeated paths. The refused rows show
// what it does not: a required member that is missing, null or a number, an element that is not an
// object, and text that is not JSON or not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Files, ProjectsFileDecode,
    ::testing::Values(
        DecodeCase{"EmptyArray", "[]", Projects{}},
        DecodeCase{"EscapedAndPlainSlashes",
                   R"([{"id":"1","name":"web","path":"\/Users\/me\/web","defaultTool":"claude"},)"
                   R"({"defaultTool":"codex","path":"/srv/api","name":"api","id":"2"}])",
                   Projects{{"1", "web", "/Users/me/web", "claude"}, {"2", "api", "/srv/api", "codex"}}},
        DecodeCase{"UnknownToolKept", R"([{"id":"1","name":"n","path":"/p","defaultTool":"cursor"}])",
                   Projects{{"1", "n", "/p", "cursor"}}},
        DecodeCase{"ExtraMemberIgnored",
                   R"([{"id":"1","name":"n","path":"/p","defaultTool":"codex","pinned":true}])",
                   Projects{{"1", "n", "/p", "codex"}}},
        DecodeCase{"DuplicatePathsBothKept",
                   R"([{"id":"1","name":"a","path":"/p","defaultTool":"codex"},)"
                   R"({"id":"2","name":"b","path":"/p","defaultTool":"codex"}])",
                   Projects{{"1", "a", "/p", "codex"}, {"2", "b", "/p", "codex"}}},
        DecodeCase{
            "SecondElementLacksDefaultTool",
            R"([{"id":"1","name":"a","path":"/p","defaultTool":"codex"},{"id":"2","name":"b","path":"/q"}])",
            std::nullopt},
        DecodeCase{"NullMember", R"([{"id":"1","name":null,"path":"/p","defaultTool":"codex"}])",
                   std::nullopt},
        DecodeCase{"NumberMember", R"([{"id":1,"name":"a","path":"/p","defaultTool":"codex"}])",
                   std::nullopt},
        DecodeCase{"ElementNotObject", R"([["1","a","/p","codex"]])", std::nullopt},
        DecodeCase{"TopLevelObject", R"({"id":"1","name":"a","path":"/p","defaultTool":"codex"})",
                   std::nullopt},
        DecodeCase{"NotJson", "[{id:1}]", std::nullopt}, DecodeCase{"Empty", "", std::nullopt},
        DecodeCase{"IllFormedUtf8",
                   "[{\"id\":\"1\",\"name\":\"\xff\",\"path\":\"/p\",\"defaultTool\":\"x\"}]", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectsFileEncode, IsCompactOrderedWithEscapedSlashesAndRawUtf8) {
    const Projects projects{{"A1", "Café", "/Users/me/Café app", "grok-build"},
                            {"B2", "q\"\\", "/x", "cursor"}};
    EXPECT_EQ(ProjectsFile::encode(projects),
              R"([{"id":"A1","name":"Café","path":"\/Users\/me\/Café app","defaultTool":"grok-build"},)"
              R"({"id":"B2","name":"q\"\\","path":"\/x","defaultTool":"cursor"}])");
    EXPECT_EQ(ProjectsFile::encode({}), "[]");
    // A backslash before a slash must stay a backslash, then an escaped slash.
    EXPECT_EQ(ProjectsFile::encode({{"1", "a\\/b", "", ""}}),
              R"([{"id":"1","name":"a\\\/b","path":"","defaultTool":""}])");
    // The name is a, backslash, slash, b. It is written with three backslashes before the slash,
    // and reading must fold them back into one backslash and one slash.
    EXPECT_EQ(ProjectsFile::decode(*ProjectsFile::encode({{"1", "a\\/b", "", ""}})),
              (Projects{{"1", "a\\/b", "", ""}}));
}

TEST(ProjectsFileEncode, RefusesIllFormedUtf8) {
    // The byte C3 opens a two-byte sequence that has no second byte, so there is no valid text to
    // write and no JSON is given at all.
    EXPECT_EQ(ProjectsFile::encode({{"1", "\xc3", "/p", "codex"}}), std::nullopt);
}

// Gives each test a fresh home folder and a file system rooted there. The members are initialised
// in the order they are declared, and each needs the one before it, so they must not be reordered.
class ProjectsFileOnDisk : public ::testing::Test {
protected:
    TempDir home;
    TestFileSystem fileSystem{home.path()};
    std::string path = ProjectsFile::defaultPath(fileSystem);

    // Writes the bytes without going through encode or save, which lets a test plant content that
    // save would refuse to produce. The stream is a temporary, so it is flushed and closed when
    // the statement ends, before the test reads the file. Binary mode keeps line ends unchanged.
    void writeRaw(const std::string& bytes) {
        std::filesystem::create_directories(home / ".ovra");
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::optional<std::string> readRaw(const std::string& file) const { return fileSystem.readFile(file); }
    // Directory iteration has no defined order, so the names are sorted to make exact comparison
    // possible.
    std::vector<std::string> entriesOfOvraFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(home / ".ovra"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ProjectsFileOnDisk, LivesInTheOvraFolderOfTheHome) {
    EXPECT_EQ(path, home.path() + "/.ovra/mac-projects.json");
}

TEST_F(ProjectsFileOnDisk, SaveCreatesTheFolderAndLoadReadsTheSameListBack) {
    const Projects projects{
        {"0F6E1C2A-1111-4222-8333-944445555666", "it's Ünïcødé", "/home/me/dev/it's Ünïcødé app", "codex"},
        {"2", "web", "/srv/web", "cursor"}};
    // The folder must be absent at first, or the test would not show that save creates it.
    ASSERT_FALSE(fileSystem.exists(home / ".ovra"));
    // The last argument asks save to keep the existing file's bytes aside before replacing them.
    // Here there is nothing to keep.
    ASSERT_TRUE(ProjectsFile::save(path, projects, fileSystem, false));
    const auto loaded = ProjectsFile::load(path, fileSystem);
    EXPECT_EQ(loaded.projects, projects);
    EXPECT_FALSE(loaded.undecodableFileFound);
    // Byte for byte: the path is written as raw UTF-8 with its slashes escaped.
    EXPECT_NE(readRaw(path)->find(R"("path":"\/home\/me\/dev\/it's Ünïcødé app")"), std::string::npos);
    // The temporary file of the atomic replace is gone.
    EXPECT_EQ(entriesOfOvraFolder(), std::vector<std::string>{"mac-projects.json"});
}

// An element whose path or name holds a NUL (written as \u0000) is left out of the list and
// given apart, so that a save can write it back; the others are used.
TEST_F(ProjectsFileOnDisk, LoadLeavesOutElementsThatAreNotUsableText) {
    writeRaw(R"([{"id":"1","name":"web","path":"\/src\/web","defaultTool":"codex"},)"
             R"({"id":"3","name":"t3","path":"\/src\/t3\u0000\/evil","defaultTool":"claude"},)"
             R"({"id":"4","name":"n\u0000","path":"\/src\/n","defaultTool":"claude"}])");
    const auto loaded = ProjectsFile::load(path, fileSystem);
    EXPECT_FALSE(loaded.undecodableFileFound);
    EXPECT_EQ(loaded.projects, (std::vector<ApprovedProject>{{"1", "web", "/src/web", "codex"}}));
    // The lengths 13 and 2 include the NUL. With plain literals the strings would stop at it and
    // the comparison would fail.
    EXPECT_EQ(loaded.refused,
              (std::vector<ApprovedProject>{{"3", "t3", std::string("/src/t3\0/evil", 13), "claude"},
                                            {"4", std::string("n\0", 2), "/src/n", "claude"}}));
    // A NUL is valid UTF-8, so encode accepts the refused elements too. Joining both lists and
    // going through encode and decode must give every element back unchanged.
    auto all = loaded.projects;
    all.insert(all.end(), loaded.refused.begin(), loaded.refused.end());
    EXPECT_EQ(ProjectsFile::decode(*ProjectsFile::encode(all)), all);
}

// The list saved first makes sure that a file exists, so the empty list has something to replace
// rather than being skipped.
TEST_F(ProjectsFileOnDisk, SavingAnEmptyListWritesAnEmptyArray) {
    ASSERT_TRUE(ProjectsFile::save(path, {{"1", "a", "/a", "claude"}}, fileSystem, false));
    ASSERT_TRUE(ProjectsFile::save(path, {}, fileSystem, false));
    EXPECT_EQ(readRaw(path), "[]");
}

// A missing file is an ordinary empty start, so the flag stays false, and loading does not create
// even the folder.
TEST_F(ProjectsFileOnDisk, MissingFileLoadsEmptyAndIsNotCreated) {
    const auto loaded = ProjectsFile::load(path, fileSystem);
    EXPECT_TRUE(loaded.projects.empty());
    EXPECT_FALSE(loaded.undecodableFileFound);
    EXPECT_FALSE(fileSystem.exists(home / ".ovra"));
}

TEST_F(ProjectsFileOnDisk, UndecodableFileLoadsEmptyAndIsLeftAsItIs) {
    // The comma before the closing bracket is the only mistake, and it is enough to make the whole
    // list undecodable.
    const std::string typo = R"([{"id":"1","name":"web","path":"/srv/web","defaultTool":"codex"},])";
    writeRaw(typo);
    const auto loaded = ProjectsFile::load(path, fileSystem);
    EXPECT_TRUE(loaded.projects.empty());
    // The flag is what tells this empty result from that of a missing file. A caller needs it to
    // ask save for a backup.
    EXPECT_TRUE(loaded.undecodableFileFound);
    EXPECT_EQ(readRaw(path), typo);
}

TEST_F(ProjectsFileOnDisk, KeepsTheUndecodableBytesAsideBeforeReplacingThem) {
    // The older backup is written before writeRaw runs, so the folder has to be made here first.
    std::filesystem::create_directories(home / ".ovra");
    std::ofstream(ProjectsFile::backupPath(path)) << "an older backup";
    const std::string typo = R"([{"id":"1","name":"web","path":"/srv/web","defaultTool":"codex"},])";
    writeRaw(typo);
    const Projects fresh{{"2", "api", "/srv/api", "gemini"}};

    ASSERT_TRUE(ProjectsFile::save(path, fresh, fileSystem, true));
    // The backup holds the bytes just replaced, so the older one has been overwritten.
    EXPECT_EQ(readRaw(ProjectsFile::backupPath(path)), typo);
    EXPECT_EQ(ProjectsFile::load(path, fileSystem).projects, fresh);
    EXPECT_EQ(entriesOfOvraFolder(),
              (std::vector<std::string>{"mac-projects.json", "mac-projects.json.bak"}));
}

TEST_F(ProjectsFileOnDisk, ReplacesNothingWhenTheBackupCannotBeWritten) {
    const std::string typo = "not json";
    writeRaw(typo);
    // Only writes to the backup path fail; the list itself could still be written. The unchanged
    // file therefore shows that save stops once the backup has failed.
    fileSystem.failWrite = [](const std::string& p) { return p.ends_with(".bak"); };
    EXPECT_FALSE(ProjectsFile::save(path, {{"2", "api", "/srv/api", "gemini"}}, fileSystem, true));
    EXPECT_EQ(readRaw(path), typo);
}

TEST_F(ProjectsFileOnDisk, WritesNoBackupWhenNotAskedOrWhenThereIsNoFile) {
    // Asking for a backup when no file exists yet is not an error: the save succeeds and makes
    // none.
    ASSERT_TRUE(ProjectsFile::save(path, {{"1", "a", "/a", "claude"}}, fileSystem, true));
    EXPECT_FALSE(fileSystem.exists(ProjectsFile::backupPath(path)));
    ASSERT_TRUE(ProjectsFile::save(path, {{"1", "b", "/b", "claude"}}, fileSystem, false));
    EXPECT_FALSE(fileSystem.exists(ProjectsFile::backupPath(path)));
}

TEST_F(ProjectsFileOnDisk, SaveFailsQuietlyWhenTheFolderCannotBeMade) {
    // A regular file where the folder should be.
    std::ofstream(home / ".ovra") << "in the way";
    // The failure comes back as false, with no exception for the caller to catch.
    EXPECT_FALSE(ProjectsFile::save(path, {{"1", "a", "/a", "claude"}}, fileSystem, false));
}

TEST_F(ProjectsFileOnDisk, SaveRefusesToWriteIllFormedTextAndKeepsTheOldFile) {
    ASSERT_TRUE(ProjectsFile::save(path, {{"1", "a", "/a", "claude"}}, fileSystem, false));
    const auto before = readRaw(path);
    // The refused save must leave the earlier bytes in place, so the text has to be checked before
    // the old file is touched.
    EXPECT_FALSE(ProjectsFile::save(path, {{"1", "\xff", "/a", "claude"}}, fileSystem, false));
    EXPECT_EQ(readRaw(path), before);
}

} // namespace
} // namespace ovramac
