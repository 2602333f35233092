#pragma once

#include "ovramac/ApprovedProject.h"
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
// nothing another program wrote there is lost, and then saves the whole list. A file that is there
// but cannot be used is kept aside before the first save replaces it. Main thread only.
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

    // Approves a folder by its absolute path, with `tool` or else the first of `installedTools`;
    // unchanged when it is approved already.
    ProjectChange add(const std::string& folder, std::optional<SupportedAgentTool> tool,
                      const std::vector<SupportedAgentTool>& installedTools);
    // Every project with the id goes; saved even when none had it.
    ProjectChange remove(const std::string& id);
    // The first project with the id starts `tool` from now on; unchanged when none has it.
    ProjectChange setDefaultTool(const std::string& id, SupportedAgentTool tool);

signals:
    void projectsChanged();
    void noticesChanged();

private:
    // Applies `edit` to the list as the file now holds it, and saves when `edit` says so. The list
    // in memory keeps the edit even when the save fails: the user sees what they did, and is told.
    ProjectChange change(const std::function<bool(std::vector<ApprovedProject>&)>& edit);
    ProjectChange save();
    void setProjects(std::vector<ApprovedProject> projects);
    void setNotices(std::string fileNotice, std::string saveNotice);

    FileSystem& m_fileSystem;
    const std::string m_path;
    std::vector<ApprovedProject> m_projects;
    // What the file held when it was last read or written.
    std::optional<std::string> m_onDisk;
    Unreadable m_unreadable = Unreadable::none;
    std::string m_fileNotice;
    std::string m_saveNotice;
};

} // namespace ovramac
