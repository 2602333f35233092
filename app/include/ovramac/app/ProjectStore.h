#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/app/ProjectChange.h"

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovramac {

class FileSystem;

// The approved projects and ~/.ovra/mac-projects.json, for the running app and for the command
// line without one. Each edit applies to the list as the file holds it at that moment, so that
// nothing another program wrote there is lost, and then saves the whole list; the list in memory
// takes the edit only once the file holds it. A file that is there but cannot be used is kept
// aside before the first save replaces it. Main thread only.
class ProjectStore final : public QObject {
    Q_OBJECT
public:
    // What becomes of a projects file that is there but cannot be used.
    enum class Unreadable { none, keepAtNextSave, keptAside };

    explicit ProjectStore(FileSystem& fileSystem, QObject* parent = nullptr);

    // Reads the file. With `keepAsideNow` (the app starting) an undecodable one is copied aside at
    // once, so that the user can be told where the list went; without, nothing is written.
    void open(bool keepAsideNow);
    // Reads the file again after it was replaced by hand. An undecodable one leaves the list as it
    // is, and its bytes go aside at the next save.
    void reload();

    const std::vector<ApprovedProject>& projects() const { return m_projects; }
    const std::string& path() const { return m_path; }
    Unreadable unreadable() const { return m_unreadable; }
    // The list shown is not what the file holds, which goes aside at the next save.
    bool undecodable() const { return m_unreadable == Unreadable::keepAtNextSave; }

    // The panel's lines about the file, and about the last save; empty when all is well.
    const std::string& fileNotice() const { return m_fileNotice; }
    const std::string& saveNotice() const { return m_saveNotice; }
    // Elements of the file whose path or name is not usable text: not in the list, kept in the file.
    const std::vector<ApprovedProject>& refused() const { return m_refused; }
    // Every line above that is not empty, in the order the panel shows them.
    std::vector<std::string> notices() const;

    // The sentences for an edit that did not reach the file.
    static std::string notSavedLine(const std::string& reason);
    static std::string stillApprovedLine(const std::string& name);
    // The sentence for a folder that is approved already, as `name` when that is known.
    static std::string approvedAlreadyLine(const std::string& path, const std::string& name = {});

    // Approves a folder by its absolute path, with `tool` or else the first of `installedTools`;
    // unchanged when it is approved already, refused when the path is not usable text.
    ProjectChange add(const std::string& folder, std::optional<SupportedAgentTool> tool,
                      const std::vector<SupportedAgentTool>& installedTools);
    // Every project with the id goes; saved even when none had it. One that could not be saved
    // stays approved, and a notice says so.
    ProjectChange remove(const std::string& id);
    // Puts back a project that was removed, as it was and at `index` (or last); unchanged when its id
    // or its folder is approved again meanwhile.
    ProjectChange restore(const ApprovedProject& project, std::size_t index);
    // The first project with the id starts `tool` from now on; unchanged when none has it.
    ProjectChange setDefaultTool(const std::string& id, SupportedAgentTool tool);

signals:
    void projectsChanged();
    void noticesChanged();

private:
    // Applies `edit` to the list as the file now holds it, and saves when `edit` says so. Only a
    // save that worked changes the list; after one that failed, all stays as it was, and says why.
    ProjectChange change(const std::function<bool(std::vector<ApprovedProject>&)>& edit,
                         const std::string& stillApproved = {});
    void setProjects(std::vector<ApprovedProject> projects);
    void setNotices(std::string fileNotice, std::string saveNotice, std::string stillApproved);
    // Takes what the file held when read, and says so of the elements left out.
    void takeLoaded(ProjectsFile::Loaded loaded);

    FileSystem& m_fileSystem;
    const std::string m_path;
    std::vector<ApprovedProject> m_projects;
    std::vector<ApprovedProject> m_refused;
    // What the file held when it was last read or written.
    std::optional<std::string> m_onDisk;
    Unreadable m_unreadable = Unreadable::none;
    std::string m_fileNotice;
    std::string m_saveNotice;
    // A removal that was not saved: the folder is still approved.
    std::string m_stillApproved;
};

} // namespace ovramac
