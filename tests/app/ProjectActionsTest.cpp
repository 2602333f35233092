/*
 * Drives the running app through its edits of the approved project list and its manual launches,
 * with the folder picker, tool lookup and launched processes under the tests' control. A test
 * arranges files below home first, then calls start(), because the list is loaded from what the
 * disk holds at that point. Edits are checked from several sides: the list in memory, the bytes of
 * the projects file, and the notices shown to the user. Several tests delete the file between two
 * edits, so that its return, or its absence, tells whether the second edit wrote. Two
 * parameterised suites reuse the same setup for unreadable contents and for file permissions.
 */
#include "fixtures/CompanionFixture.h"

#include "fixtures/Printers.h"

#include "ovramac/platform/posix/PosixProcessRunner.h"

#include <QFile>
#include <QSignalSpy>
#include <sys/stat.h>
#include <unistd.h>

namespace ovramac {
namespace {

using testing::CompanionFixture;

// Also the base of the two parameterised suites below, which therefore inherit its SetUp() and
// helpers.
class ProjectActions : public CompanionFixture {
protected:
    // Runs before each test body, so the flag is already off when the body calls start().
    void SetUp() override { settings.setBool("remoteLauncherEnabled", false); }
    // Reads the file afresh on each call. The fallback text is not JSON, so a missing file cannot
    // pass for the saved empty list, which is "[]".
    std::string fileBytes() {
        return fileSystem.readFile(home / ".ovra/mac-projects.json").value_or("<none>");
    }
    // Runs a real shell for the test in which another process rewrites the file. Manual launches
    // do not go through it; they are looked up in processes.detached.
    PosixProcessRunner runner;
};

TEST_F(ProjectActions, AddingAFolderAppendsItWithTheFirstInstalledToolOrClaude) {
    // The project already listed uses codex while the added one must get claude, which shows that
    // the default is not copied from a neighbour.
    const auto existing = project("A", "web", "codex");
    writeProjects({existing});
    auto& s = start();
    QSignalSpy changed(&s.projectStore(), &ProjectStore::projectsChanged);
    const auto folder = home / "dev/My Project";
    std::filesystem::create_directories(folder);
    picker.next = folder;

    s.addProjectFolder();
    EXPECT_EQ(picker.labels, std::vector<std::string>{"Approve Project"});
    ASSERT_EQ(s.projects().size(), 2U);
    const auto& added = s.projects().back();
    EXPECT_EQ(added.name, "My Project");
    EXPECT_EQ(added.path, folder);
    EXPECT_EQ(added.defaultTool, "claude");
    EXPECT_EQ(added.id.size(), 36U);
    // Upper-casing the id must leave it as it is, which rules out lower-case letters without
    // pinning the id itself.
    EXPECT_EQ(QString::fromStdString(added.id).toUpper().toStdString(), added.id);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ProjectsFile::decode(fileBytes()), s.projects());

    // The same folder again changes and writes nothing.
    std::filesystem::remove(home / ".ovra/mac-projects.json");
    // The file was deleted just before, so any write would bring it back. The list still counts 2
    // afterwards: a missing file does not empty what the app already holds.
    s.addProjectFolder();
    EXPECT_EQ(s.projects().size(), 2U);
    EXPECT_FALSE(fileSystem.exists(home / ".ovra/mac-projects.json"));

    // Letter case makes it another folder; a cancelled picker adds nothing.
    picker.next = home / "dev/my project";
    s.addProjectFolder();
    EXPECT_EQ(s.projects().size(), 3U);
    picker.next.reset();
    s.addProjectFolder();
    EXPECT_EQ(s.projects().size(), 3U);
}

TEST_F(ProjectActions, ANewProjectTakesTheEarliestInstalledTool) {
    std::filesystem::create_directories(home / ".local/bin");
    // gemini is created before codex, yet codex is expected first below, so the order of creation
    // does not decide which tool a new project gets.
    for (const auto* tool : {"gemini", "codex"}) {
        std::ofstream(home / (std::string(".local/bin/") + tool)) << "#!/bin/sh\n";
        // A file made by ofstream has no execute permission; owner_all adds it, so that the script
        // can count as an installed command.
        std::filesystem::permissions(home / (std::string(".local/bin/") + tool),
                                     std::filesystem::perms::owner_all);
    }
    auto& s = start();
    EXPECT_EQ(s.installedTools(), (std::vector{SupportedAgentTool::codex, SupportedAgentTool::gemini}));
    picker.next = home.path();
    s.addProjectFolder();
    ASSERT_EQ(s.projects().size(), 1U);
    EXPECT_EQ(s.projects()[0].defaultTool, "codex");
}

TEST_F(ProjectActions, DefaultToolChangesTheFirstMatchAndAlwaysWrites) {
    // Two entries share an id but differ in path, so the checks can tell the first match from the
    // second.
    writeProjects(
        {{"same", "a", "/a", "claude"}, {"same", "b", "/b", "claude"}, {"other", "c", "/c", "claude"}});
    auto& s = start();
    // Just the id is filled in: the project is found by it, and the empty name, path and tool play
    // no part.
    s.setDefaultTool(SupportedAgentTool::grokBuild, {"same", "", "", ""});
    EXPECT_EQ(s.projects()[0].defaultTool, "grok-build");
    EXPECT_EQ(s.projects()[1].defaultTool, "claude");
    EXPECT_EQ(ProjectsFile::decode(fileBytes()), s.projects());

    std::filesystem::remove(home / ".ovra/mac-projects.json");
    // The first match already has this tool, so the list stays the same, yet the deleted file must
    // come back.
    s.setDefaultTool(SupportedAgentTool::grokBuild, {"same", "", "", ""});
    EXPECT_TRUE(fileSystem.exists(home / ".ovra/mac-projects.json"));

    std::filesystem::remove(home / ".ovra/mac-projects.json");
    // With no match there is nothing to set and the file stays away. removeProject() differs here:
    // it writes even when no id matches.
    s.setDefaultTool(SupportedAgentTool::codex, {"missing", "", "", ""});
    EXPECT_FALSE(fileSystem.exists(home / ".ovra/mac-projects.json"));
}

TEST_F(ProjectActions, RemoveTakesEveryMatchAndAlwaysWrites) {
    // The two matches stand at places 0 and 2 with another project between them, so a removal that
    // stopped at the first match, or took one adjacent run, would fail.
    writeProjects(
        {{"same", "a", "/a", "claude"}, {"other", "c", "/c", "claude"}, {"same", "b", "/b", "claude"}});
    auto& s = start();
    s.removeProject({"same", "", "", ""});
    EXPECT_EQ(s.projects(), (std::vector<ApprovedProject>{{"other", "c", "/c", "claude"}}));
    std::filesystem::remove(home / ".ovra/mac-projects.json");
    // Nothing matches and the file is gone, so what gets written is the list the app still holds,
    // with "other" in it.
    s.removeProject({"missing", "", "", ""});
    EXPECT_EQ(ProjectsFile::decode(fileBytes()), s.projects());
    // Removing the last project leaves a file with an empty list; the file itself is not deleted.
    s.removeProject({"other", "", "", ""});
    EXPECT_EQ(fileBytes(), "[]");
}

TEST_F(ProjectActions, ManualLaunchUsesTheDefaultToolEvenUnknownAndWorksOffline) {
    auto web = project("1", "web", "cursor");
    auto& s = start();
    EXPECT_TRUE(QCoro::waitFor(s.launchProject(web)));
    ASSERT_EQ(processes.detached.size(), 1U);
    EXPECT_EQ(processes.detached[0].arguments[1],
              MacTerminalProgram::appleScriptLine("cd '" + web.path + "' && claude"));
    // Claude Code is what ran, so that is what the line names.
    EXPECT_EQ(s.lastLaunched(), "Started Claude Code in web");

    // The suffix turns the path into a folder that does not exist. The failed launch must leave
    // the line about the last successful one untouched.
    web.path += "-gone";
    EXPECT_FALSE(QCoro::waitFor(s.launchProject(web, std::string("codex"))));
    EXPECT_EQ(s.lastLaunched(), "Started Claude Code in web");
}

// A tool neither the folders nor the shell know opens nothing, and the panel says which.
TEST_F(ProjectActions, ALaunchOfAToolThatIsNotInstalledIsSaid) {
    auto web = project("1", "web", "opencode");
    commandLookup.known = std::vector<std::string>{};
    auto& s = start();
    const auto outcome = QCoro::waitFor(s.launchProject(web));
    EXPECT_EQ(outcome.kind, LaunchOutcome::Kind::toolMissing);
    EXPECT_TRUE(processes.detached.empty());
    EXPECT_EQ(s.notices(), QStringList{QString::fromUtf8("OpenCode isn\u2019t installed on this computer.")});
    EXPECT_EQ(s.lastLaunched(), std::nullopt);
    EXPECT_EQ(commandLookup.asked, (std::vector<std::vector<std::string>>{{"opencode"}}));
}

TEST_F(ProjectActions, AnUnreadableFileIsKeptAsideAtTheFirstSave) {
    std::filesystem::create_directories(home / ".ovra");
    // The entry itself is complete; the comma after it is what breaks the JSON. The whole file is
    // then rejected, and the good entry is not picked out of it.
    const std::string typo = R"([{"id":"1","name":"web","path":"/w","defaultTool":"codex"},])";
    std::ofstream(home / ".ovra/mac-projects.json") << typo;
    auto& s = start();
    EXPECT_TRUE(s.projects().empty());
    picker.next = home.path();
    s.addProjectFolder();
    EXPECT_EQ(fileSystem.readFile(home / ".ovra/mac-projects.json.bak"), typo);
    // Only the first save: the next one leaves the rescued bytes alone.
    s.removeProject(s.projects()[0]);
    EXPECT_EQ(fileSystem.readFile(home / ".ovra/mac-projects.json.bak"), typo);
}

TEST_F(ProjectActions, AProjectAddedByAnotherProgramSurvivesTheNextRemove) {
    const auto web = project("A", "web", "codex");
    writeProjects({web});
    auto& s = start();
    // Another process writes the file while the app runs, as an editor would.
    const ApprovedProject api{"B", "api", home / "projects/api", "gemini"};
    const auto bytes = ProjectsFile::encode({web, api});
    ASSERT_TRUE(bytes.has_value());
    const auto path = home / ".ovra/mac-projects.json";
    // The argument after the script fills $0, so the bytes arrive as $1 and the path as $2.
    // Writing to a ".new" file and renaming it over the old one means the app cannot catch the
    // file half written.
    ASSERT_TRUE(runner
                    .readOutput({"/bin/sh",
                                 {"-c", "printf '%s' \"$1\" > \"$2.new\" && mv \"$2.new\" \"$2\"", "sh",
                                  *bytes, path}})
                    .has_value());

    // The app last loaded just web, while the file now holds web and api. The removal has to start
    // from the file: working from the loaded list would write "[]" and lose api.
    s.removeProject(web);
    EXPECT_EQ(s.projects(), std::vector<ApprovedProject>{api});
    EXPECT_EQ(ProjectsFile::decode(fileBytes()), s.projects());
}

TEST_F(ProjectActions, ALinkedProjectsFileKeepsItsLink) {
    std::filesystem::create_directories(home / "dotfiles");
    std::filesystem::create_directories(home / ".ovra");
    ASSERT_TRUE(ProjectsFile::save(home / "dotfiles/projects.json", {}, fileSystem, false));
    // A relative link target is resolved from the folder holding the link, so from .ovra this
    // leads to home/dotfiles/projects.json.
    std::filesystem::create_symlink("../dotfiles/projects.json", home / ".ovra/mac-projects.json");
    auto& s = start();
    picker.next = home / "projects";
    std::filesystem::create_directories(*picker.next);
    s.addProjectFolder();

    // Renaming a new file onto the link's own path would replace the link with a plain file, so
    // the save has to land on the target instead.
    EXPECT_TRUE(std::filesystem::is_symlink(home / ".ovra/mac-projects.json"));
    EXPECT_EQ(ProjectsFile::decode(fileSystem.readFile(home / "dotfiles/projects.json").value_or("")),
              s.projects());
    // Listing both folders in full catches temporary or backup files left behind: the link and its
    // target are all that may remain.
    std::vector<std::string> entries;
    for (const auto* folder : {".ovra", "dotfiles"})
        for (const auto& entry : std::filesystem::directory_iterator(home / folder))
            entries.push_back(entry.path().filename());
    // directory_iterator gives entries in no specified order, so they are sorted before the
    // comparison.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"mac-projects.json", "projects.json"}));
}

// A file that cannot be used is kept, and the panel says where, until the list is changed.
struct UnreadableCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and made of
    // characters Google Test accepts there.
    std::string_view name;
    // A function, so the contents are built when the test body asks for them and not when the
    // cases are registered.
    std::function<std::string()> bytes;
};

class UnreadableProjects : public ProjectActions, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableProjects, AreKeptAsideAndSaid) {
    std::filesystem::create_directories(home / ".ovra");
    const auto bytes = GetParam().bytes();
    std::ofstream(home / ".ovra/mac-projects.json") << bytes;
    auto& s = start();
    EXPECT_TRUE(s.projects().empty());
    EXPECT_EQ(s.notices(),
              QStringList{QString::fromUtf8("Your project list couldn\u2019t be read; it was kept as "
                                            "~/.ovra/mac-projects.json.bak")});
    // Comparing inside EXPECT_TRUE keeps a failure from printing both values, one of which can
    // exceed a megabyte.
    EXPECT_TRUE(fileSystem.readFile(home / ".ovra/mac-projects.json.bak") == bytes);

    // Attached after start(), so the count covers just the change made by the save, which takes
    // the notice away.
    QSignalSpy said(&s, &Companion::noticesChanged);
    picker.next = home.path();
    s.addProjectFolder();
    EXPECT_TRUE(s.notices().isEmpty());
    EXPECT_EQ(said.count(), 1);
    EXPECT_EQ(ProjectsFile::decode(fileBytes()), s.projects());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableProjects,
    ::testing::Values(UnreadableCase{"NotJson", [] { return std::string("[{\"id\":"); }},
                      // Past the bound, though each byte of it is a good list.
                      UnreadableCase{
                          "LargerThanOneMegabyte",
                          [] {
                              std::string list = "[";
                              // Each entry adds 57 bytes to the opening bracket. After 18,396
                              // entries the text has 1,048,573 bytes, still within 1,048,576, so
                              // one more is added and the loop ends at 1,048,630.
                              while (list.size() <= (1U << 20))
                                  list += R"({"id":"1","name":"w","path":"\/w","defaultTool":"codex"},)";
                              // Overwrites the comma left by the last entry, which closes the
                              // array and keeps the JSON valid. Size is then the one reason to
                              // reject it.
                              list.back() = ']';
                              return list;
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectActions, AFailedSaveIsSaidAndChangesNothing) {
    writeProjects({});
    auto& s = start();
    QSignalSpy changed(&s.projectStore(), &ProjectStore::projectsChanged);
    // Nothing can be written where a folder stands, not even by root.
    const auto blockFile = [this] {
        // The file has to go first: create_directories() fails where a regular file already has
        // that name.
        std::filesystem::remove(home / ".ovra/mac-projects.json");
        std::filesystem::create_directories(home / ".ovra/mac-projects.json");
    };
    const auto notSaved = QString::fromStdString("Couldn\u2019t save your projects: " +
                                                 home / ".ovra/mac-projects.json is not a regular file");
    blockFile();
    picker.next = home.path();
    s.addProjectFolder();
    EXPECT_TRUE(s.projects().empty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(s.notices(), QStringList{notSaved});
    // The tray asks for attention while a save failed.
    EXPECT_TRUE(s.needsUser());

    // remove() also deletes an empty directory, so this lifts the block and the same edit can now
    // succeed.
    std::filesystem::remove(home / ".ovra/mac-projects.json");
    s.addProjectFolder();
    ASSERT_EQ(s.projects().size(), 1U);
    EXPECT_TRUE(s.notices().isEmpty());
    EXPECT_FALSE(s.needsUser());

    // A removal that could not be saved leaves the folder approved, and says so.
    const auto approved = s.projects()[0];
    // This deletes the saved file as well, so the project survives in the app's own list alone
    // until a save works again.
    blockFile();
    EXPECT_EQ(s.removeProject(approved).kind, ProjectChange::Kind::notSaved);
    EXPECT_EQ(s.projects(), std::vector{approved});
    EXPECT_EQ(s.notices(),
              (QStringList{notSaved, QString::fromStdString(approved.name + " is still approved")}));

    std::filesystem::remove(home / ".ovra/mac-projects.json");
    s.removeProject(approved);
    EXPECT_TRUE(s.notices().isEmpty());
    EXPECT_EQ(fileBytes(), "[]");
}

// A folder whose path would be cut short at a NUL is not approved, and the panel says so.
TEST_F(ProjectActions, APickedFolderWithANulIsRefused) {
    auto& s = start();
    // The explicit length of 7 covers the NUL and the six characters of "/other"; without it the
    // string would end at the NUL and the path would be plain home.
    picker.next = std::string(home.path()) + std::string("\0/other", 7);
    s.addProjectFolder();
    EXPECT_TRUE(s.projects().empty());
    EXPECT_EQ(s.notices(),
              QStringList{QString::fromUtf8("That folder\u2019s name isn\u2019t valid text, so it "
                                            "wasn\u2019t approved. Rename the folder and try again.")});
}

TEST_F(ProjectActions, AFailedManualLaunchIsSaid) {
    auto web = project("1", "web", "codex");
    auto& s = start();
    web.path += "-gone";
    EXPECT_FALSE(QCoro::waitFor(s.launchProject(web)));
    EXPECT_EQ(s.notices(),
              QStringList{QString::fromUtf8("Couldn\u2019t open web. Check that the folder still exists.")});
    // Cuts the five characters of "-gone" off again, giving back the folder that exists. The
    // launch that then succeeds must also clear the notice.
    web.path.resize(web.path.size() - 5);
    EXPECT_TRUE(QCoro::waitFor(s.launchProject(web)));
    EXPECT_TRUE(s.notices().isEmpty());
}

TEST_F(ProjectActions, AFolderNameThatIsNotUtf8IsRefused) {
    // The byte 0xE9 opens a three-byte sequence in UTF-8, but nothing follows it, so the name is
    // not valid UTF-8.
    const std::string bytes = home / "caf\xe9";
    std::filesystem::create_directories(bytes);
    // What the folder dialog reports for it: Qt reads file names as UTF-8.
    picker.next = QFile::decodeName(QByteArray::fromStdString(bytes)).toStdString();
    // Makes sure decoding really altered the name. If both were equal, the picker would hand over
    // the true path and the test would prove nothing.
    ASSERT_NE(*picker.next, bytes);
    auto& s = start();
    s.addProjectFolder();
    EXPECT_TRUE(s.projects().empty());
    EXPECT_FALSE(fileSystem.exists(home / ".ovra/mac-projects.json"));
    ASSERT_EQ(s.notices().size(), 1);
    EXPECT_TRUE(s.notices()[0].contains(u"name isn\u2019t valid text"));
}

// As ssh does for its keys: a file that someone else could have changed is not used.
struct AccessCase {
    std::string_view name;
    // Applied to a file already saved with mode 0600 and before the app starts, so each case
    // states just its difference from a private file.
    std::function<void(const std::string& path)> change;
    // Independent of the notice: a file that others can read, mode 0644, is still used but brings
    // a warning.
    bool used;
    // Empty when no notice is expected.
    QString notice;
};

class ProjectsFileAccess : public ProjectActions, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(ProjectsFileAccess, DecidesWhetherTheListIsUsed) {
    const auto web = project("1", "web", "codex");
    writeProjects({web});
    const auto path = home / ".ovra/mac-projects.json";
    ::chmod(path.c_str(), 0600);
    // Has to come before start(), since the checks below look at what the app made of the file
    // when it loaded it.
    GetParam().change(path);
    auto& s = start();
    EXPECT_EQ(s.projects(), GetParam().used ? std::vector{web} : std::vector<ApprovedProject>{});
    EXPECT_EQ(s.notices(), GetParam().notice.isEmpty() ? QStringList{} : QStringList{GetParam().notice});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ProjectsFileAccess,
    ::testing::Values(
        AccessCase{"Private", [](const std::string&) {}, true, {}},
        AccessCase{"ReadableByOthers", [](const std::string& p) { ::chmod(p.c_str(), 0644); }, true,
                   "Other users can read ~/.ovra/mac-projects.json: chmod 600 ~/.ovra/mac-projects.json"},
        AccessCase{"WritableByGroup", [](const std::string& p) { ::chmod(p.c_str(), 0660); }, false,
                   "Fix permissions: chmod 600 ~/.ovra/mac-projects.json"},
        AccessCase{"WritableByOthers", [](const std::string& p) { ::chmod(p.c_str(), 0602); }, false,
                   "Fix permissions: chmod 600 ~/.ovra/mac-projects.json"},
        // Root may give a file away; the tests run as root in CI.
        AccessCase{
            "OwnedBySomeoneElse",
            [](const std::string& p) { ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0); }, false,
            "Not used: ~/.ovra/mac-projects.json belongs to another user. Remove it and set it up again"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovramac
