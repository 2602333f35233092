#include "ovramac/app/ProjectStore.h"

#include "ovramac/ProjectsFile.h"

#include "fakes/TestFileSystem.h"
#include "fixtures/Printers.h"
#include "fixtures/TempDir.h"

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ovramac {
namespace {

using Kind = ProjectChange::Kind;
using Unreadable = ProjectStore::Unreadable;

const std::string rescued =
    "Your project list couldn\u2019t be read; it was kept as ~/.ovra/mac-projects.json.bak";

// A store over a temp home; the table below arranges its files from outside.
class ProjectStoreOnDisk : public ::testing::Test {
public:
    ProjectStoreOnDisk() { std::filesystem::create_directories(home / ".ovra"); }

    std::string file() const { return home / ".ovra/mac-projects.json"; }
    std::string backup() const { return ProjectsFile::backupPath(file()); }
    void write(const std::string& bytes) const { std::ofstream(file()) << bytes; }
    void write(const std::vector<ApprovedProject>& projects) {
        ASSERT_TRUE(ProjectsFile::save(file(), projects, fileSystem, false));
    }
    std::optional<std::vector<ApprovedProject>> onDisk() const {
        return ProjectsFile::decode(fileSystem.readFile(file()).value_or(""));
    }

    testing::TempDir home;
    testing::TestFileSystem fileSystem{home.path()};
    ProjectStore store{fileSystem};
    const ApprovedProject web{"1", "web", "/src/web", "codex"};
    const ApprovedProject api{"2", "api", "/src/api", "gemini"};
};

TEST_F(ProjectStoreOnDisk, EditsApplyToWhatTheFileHoldsNowAndSaveTheWholeList) {
    write({web});
    store.open(true);
    // Another program adds a project meanwhile.
    write({web, api});
    QSignalSpy changed(&store, &ProjectStore::projectsChanged);

    EXPECT_EQ(store.setDefaultTool("1", SupportedAgentTool::claude).kind, Kind::saved);
    const ApprovedProject claudeWeb{"1", "web", "/src/web", "claude"};
    EXPECT_EQ(store.projects(), (std::vector{claudeWeb, api}));
    EXPECT_EQ(onDisk(), store.projects());
    EXPECT_EQ(changed.count(), 1);

    EXPECT_EQ(store.remove("2").kind, Kind::saved);
    EXPECT_EQ(onDisk(), std::vector{claudeWeb});
}

TEST_F(ProjectStoreOnDisk, ARestoredProjectComesBackAsItWasInItsPlace) {
    const ApprovedProject docs{"3", "docs", "/src/docs", "claude"};
    write({web, api, docs});
    store.open(true);
    ASSERT_EQ(store.remove("2").kind, Kind::saved);

    EXPECT_EQ(store.restore(api, 1).kind, Kind::saved);
    EXPECT_EQ(store.projects(), (std::vector{web, api, docs}));
    EXPECT_EQ(onDisk(), store.projects());

    // Its id or its folder approved again meanwhile: nothing to put back.
    EXPECT_EQ(store.restore(api, 0).kind, Kind::unchanged);
    EXPECT_EQ(store.restore(ApprovedProject{"9", "api", "/src/api", "claude"}, 0).kind, Kind::unchanged);
    EXPECT_EQ(store.projects(), (std::vector{web, api, docs}));

    // A place past the end of a list that got shorter is its end.
    ASSERT_EQ(store.remove("3").kind, Kind::saved);
    ASSERT_EQ(store.remove("2").kind, Kind::saved);
    EXPECT_EQ(store.restore(docs, 2).kind, Kind::saved);
    EXPECT_EQ(store.projects(), (std::vector{web, docs}));
}

TEST_F(ProjectStoreOnDisk, WhatChangesNothingWritesNothing) {
    write({web});
    store.open(true);
    std::filesystem::remove(file());
    QSignalSpy changed(&store, &ProjectStore::projectsChanged);
    EXPECT_EQ(store.add("/src/web", SupportedAgentTool::claude, {}), ProjectChange::unchanged());
    EXPECT_EQ(store.setDefaultTool("9", SupportedAgentTool::claude), ProjectChange::unchanged());
    EXPECT_FALSE(fileSystem.exists(file()));
    EXPECT_EQ(changed.count(), 0);
    // A remove always writes, whether or not anything had the id.
    EXPECT_EQ(store.remove("9").kind, Kind::saved);
    EXPECT_EQ(onDisk(), std::vector{web});
}

// An edit with nothing to write still finds the file changed by another program: the list follows
// what the file holds.
TEST_F(ProjectStoreOnDisk, AnEditWithNothingToWriteFollowsTheFile) {
    write({web});
    store.open(true);
    write({web, api});
    QSignalSpy changed(&store, &ProjectStore::projectsChanged);
    EXPECT_EQ(store.add("/src/api", std::nullopt, {}), ProjectChange::unchanged());
    EXPECT_EQ(store.projects(), (std::vector{web, api}));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ProjectStoreOnDisk, ANewFolderTakesTheToolGivenElseTheFirstInstalled) {
    store.open(true);
    ASSERT_EQ(
        store.add("/src/a/", std::nullopt, {SupportedAgentTool::gemini, SupportedAgentTool::codex}).kind,
        Kind::saved);
    ASSERT_EQ(store.add("/src/b", SupportedAgentTool::opencode, {SupportedAgentTool::gemini}).kind,
              Kind::saved);
    ASSERT_EQ(store.add("/src/c", std::nullopt, {}).kind, Kind::saved);
    ASSERT_EQ(store.projects().size(), 3U);
    EXPECT_EQ(store.projects()[0].name, "a");
    EXPECT_EQ(store.projects()[0].defaultTool, "gemini");
    EXPECT_EQ(store.projects()[1].defaultTool, "opencode");
    EXPECT_EQ(store.projects()[2].defaultTool, "claude");
    EXPECT_NE(store.projects()[0].id, store.projects()[1].id);
}

// A save that fails leaves the file and the list alone and says why; the next save that works
// takes the lines away.
class ProjectStoreFailedSave
    : public ProjectStoreOnDisk,
      public ::testing::WithParamInterface<std::function<ProjectChange(ProjectStore&)>> {};

TEST_P(ProjectStoreFailedSave, ChangesNothingAndIsSaid) {
    write({web, api});
    store.open(true);
    const auto bytes = fileSystem.readFile(file());
    fileSystem.failWrite = [](const std::string&) { return true; };
    QSignalSpy changed(&store, &ProjectStore::projectsChanged);
    QSignalSpy said(&store, &ProjectStore::noticesChanged);
    const auto outcome = GetParam()(store);
    EXPECT_EQ(outcome, (ProjectChange{Kind::notSaved, "refused by the test"}));
    EXPECT_EQ(store.projects(), (std::vector{web, api}));
    EXPECT_EQ(fileSystem.readFile(file()), bytes);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(said.count(), 1);
    EXPECT_EQ(store.saveNotice(), "Couldn\u2019t save your projects: refused by the test");
    EXPECT_EQ(store.notices().front(), store.saveNotice());

    fileSystem.failWrite = [](const std::string&) { return false; };
    EXPECT_EQ(store.add("/src/ops", std::nullopt, {}).kind, Kind::saved);
    EXPECT_TRUE(store.notices().empty());
    EXPECT_EQ(said.count(), 2);
    EXPECT_EQ(store.projects().size(), 3U);
    EXPECT_EQ(onDisk(), store.projects());
}

INSTANTIATE_TEST_SUITE_P(
    EveryEdit, ProjectStoreFailedSave,
    ::testing::Values([](ProjectStore& s) { return s.add("/src/new", std::nullopt, {}); },
                      [](ProjectStore& s) { return s.remove("9"); },
                      [](ProjectStore& s) { return s.setDefaultTool("1", SupportedAgentTool::claude); }));

// A removal that was not saved leaves the folder approved, and says so until a save works.
TEST_F(ProjectStoreOnDisk, AnUnsavedRemovalSaysTheFolderIsStillApproved) {
    write({web, api});
    store.open(true);
    fileSystem.failWrite = [](const std::string&) { return true; };
    EXPECT_EQ(store.remove("1").kind, Kind::notSaved);
    EXPECT_EQ(store.projects(), (std::vector{web, api}));
    EXPECT_EQ(store.notices(),
              (std::vector<std::string>{"Couldn\u2019t save your projects: refused by the test",
                                        "web is still approved"}));
    // Another edit that fails leaves it said.
    EXPECT_EQ(store.setDefaultTool("2", SupportedAgentTool::claude).kind, Kind::notSaved);
    EXPECT_EQ(store.notices().size(), 2U);

    fileSystem.failWrite = [](const std::string&) { return false; };
    EXPECT_EQ(store.remove("1").kind, Kind::saved);
    EXPECT_EQ(store.projects(), std::vector{api});
    EXPECT_TRUE(store.notices().empty());
}

// The file changed meanwhile and the save failed: the list stays as the app last had it, and the
// next edit still starts from what the file holds.
TEST_F(ProjectStoreOnDisk, AFailedSaveAfterAnEditByHandKeepsTheListAsItWas) {
    write({web});
    store.open(true);
    write({web, api});
    fileSystem.failWrite = [](const std::string&) { return true; };
    QSignalSpy changed(&store, &ProjectStore::projectsChanged);
    EXPECT_EQ(store.remove("1").kind, Kind::notSaved);
    EXPECT_EQ(store.projects(), std::vector{web});
    EXPECT_EQ(changed.count(), 0);
    fileSystem.failWrite = [](const std::string&) { return false; };
    EXPECT_EQ(store.remove("1").kind, Kind::saved);
    EXPECT_EQ(store.projects(), std::vector{api});
}

// A folder that is not usable text is refused before anything is written, naming it.
TEST_F(ProjectStoreOnDisk, AFolderThatIsNotUsableTextIsRefused) {
    store.open(true);
    for (const auto& folder : {std::string("/src/t3\0/x", 10), std::string("/src/caf\xE9")}) {
        const auto added = store.add(folder, std::nullopt, {});
        EXPECT_EQ(added.kind, Kind::refused);
        EXPECT_TRUE(added.error.starts_with("The path of that folder isn\u2019t valid text")) << added.error;
    }
    EXPECT_EQ(store.add(std::string("/src/t3\0/x", 10), std::nullopt, {}).error,
              "The path of that folder isn\u2019t valid text, so it wasn\u2019t approved: /src/t3\\x00/x");
    EXPECT_TRUE(store.projects().empty());
    EXPECT_FALSE(fileSystem.exists(file()));
}

// Elements the app cannot act on are left out of the list and said, but the file keeps them:
// saves write them back as they were, and an edit by hand that fixes them brings them in.
TEST_F(ProjectStoreOnDisk, ElementsThatAreNotUsableTextStayInTheFileButOutOfTheList) {
    const ApprovedProject cut{"3", "t3", std::string("/src/t3\0/evil", 13), "claude"};
    const ApprovedProject named{"4", std::string("n\0", 2), "/src/n", "claude"};
    write({web, cut, named});
    store.open(true);
    EXPECT_EQ(store.projects(), std::vector{web});
    EXPECT_EQ(store.refused(), (std::vector{cut, named}));
    EXPECT_EQ(store.notices(),
              std::vector<std::string>{"Not used: the project at /src/t3\\x00/evil has a folder or name that "
                                       "isn\u2019t valid text (and 1 more)"});

    ASSERT_EQ(store.add("/src/api", SupportedAgentTool::gemini, {}).kind, Kind::saved);
    const auto disk = onDisk();
    ASSERT_TRUE(disk);
    ASSERT_EQ(disk->size(), 4U);
    EXPECT_EQ((*disk)[2], cut);
    EXPECT_EQ((*disk)[3], named);
    EXPECT_EQ(store.projects().size(), 2U);

    write({web});
    store.reload();
    EXPECT_TRUE(store.refused().empty());
    EXPECT_TRUE(store.notices().empty());
}

// A file that is there but cannot be used is never lost: it goes aside once, before a save would
// replace it, and the store says so while it matters.
struct KeepAsideCase {
    std::string_view name;
    std::function<void(ProjectStoreOnDisk&)> arrange;
    bool keepAsideNow;
    Unreadable afterOpen;
    std::string noticeAfterOpen;
    bool backupAfterOpen;
    std::string noticeAfterSave;
};

class ProjectStoreKeepAside : public ProjectStoreOnDisk,
                              public ::testing::WithParamInterface<KeepAsideCase> {};

TEST_P(ProjectStoreKeepAside, KeepsTheUnusableFileOnceAndSaysSo) {
    const auto& c = GetParam();
    c.arrange(*this);
    const auto bytes = fileSystem.readFile(file());
    store.open(c.keepAsideNow);
    EXPECT_EQ(store.unreadable(), c.afterOpen);
    EXPECT_TRUE(store.projects().empty());
    EXPECT_EQ(store.fileNotice(), c.noticeAfterOpen);
    EXPECT_EQ(fileSystem.exists(backup()), c.backupAfterOpen);

    fileSystem.failWrite = [](const std::string&) { return false; };
    EXPECT_EQ(store.add("/src/web", SupportedAgentTool::codex, {}).kind, Kind::saved);
    EXPECT_EQ(fileSystem.readFile(backup()), bytes);
    EXPECT_EQ(store.unreadable(), Unreadable::none);
    EXPECT_EQ(store.fileNotice(), c.noticeAfterSave);
    // Only once: the next save leaves the kept bytes alone.
    EXPECT_EQ(store.remove(store.projects()[0].id).kind, Kind::saved);
    EXPECT_EQ(fileSystem.readFile(backup()), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProjectStoreKeepAside,
    ::testing::Values(
        KeepAsideCase{"UndecodableAtStart", [](auto& t) { t.write(std::string("[{\"id\":")); }, true,
                      Unreadable::keptAside, rescued, true, ""},
        KeepAsideCase{"UndecodableAndTheCopyFails",
                      [](auto& t) {
                          t.write(std::string("[{\"id\":"));
                          t.fileSystem.failWrite = [](const std::string&) { return true; };
                      },
                      true, Unreadable::keepAtNextSave,
                      "Your project list couldn\u2019t be read or kept aside: refused by the test", false,
                      rescued},
        KeepAsideCase{"UndecodableReadByTheCommandLine", [](auto& t) { t.write(std::string("[1]")); }, false,
                      Unreadable::keepAtNextSave, "", false, rescued},
        KeepAsideCase{"WritableByOthers",
                      [](auto& t) {
                          t.write({t.web});
                          ::chmod(t.file().c_str(), 0666);
                      },
                      true, Unreadable::keepAtNextSave,
                      "Fix permissions: chmod 600 ~/.ovra/mac-projects.json", false, rescued}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectStoreOnDisk, AReloadedFileThatCannotBeReadLeavesTheListAndGoesAsideAtTheNextSave) {
    write({web});
    store.open(true);
    write(std::string("not json"));
    store.reload();
    EXPECT_EQ(store.projects(), std::vector{web});
    EXPECT_TRUE(store.undecodable());
    EXPECT_EQ(store.add("/src/api", std::nullopt, {}).kind, Kind::saved);
    EXPECT_EQ(fileSystem.readFile(backup()), "not json");
    EXPECT_FALSE(store.undecodable());

    write({api});
    store.reload();
    EXPECT_EQ(store.projects(), std::vector{api});
}

// What the watcher brings in is said as at start: a FIFO in the file's place leaves no list and
// names itself, and a good file again takes the line away.
TEST_F(ProjectStoreOnDisk, AReloadedFileThatIsNoRegularFileIsSaid) {
    write({web});
    store.open(true);
    std::filesystem::remove(file());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    store.reload();
    EXPECT_TRUE(store.projects().empty());
    EXPECT_EQ(store.fileNotice(), "~/.ovra/mac-projects.json is not a regular file");
    EXPECT_EQ(store.add("/src/api", std::nullopt, {}).kind, Kind::notSaved);
    EXPECT_EQ(std::filesystem::symlink_status(file()).type(), std::filesystem::file_type::fifo);

    std::filesystem::remove(file());
    write({api});
    store.reload();
    EXPECT_EQ(store.projects(), std::vector{api});
    EXPECT_EQ(store.fileNotice(), "");
}

} // namespace
} // namespace ovramac
