#include "ovramac/app/ProjectStore.h"

#include "ovramac/PrivateFile.h"
#include "ovramac/ProjectList.h"
#include "ovramac/ProjectsFile.h"
#include "ovramac/UnicodeText.h"
#include "ovramac/app/FileNotices.h"
#include "ovramac/platform/FileSystem.h"

#include <QUuid>
#include <algorithm>

namespace ovramac {
namespace {

constexpr std::string_view shownPath = "~/.ovra/mac-projects.json";
const std::string rescuedLine =
    "Your project list couldn\u2019t be read; it was kept as ~/.ovra/mac-projects.json.bak";

std::string newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

} // namespace

ProjectStore::ProjectStore(FileSystem& fileSystem, QObject* parent)
    : QObject(parent), m_fileSystem(fileSystem), m_path(ProjectsFile::defaultPath(fileSystem)) {}

void ProjectStore::open(bool keepAsideNow) {
    auto loaded = ProjectsFile::load(m_path, m_fileSystem);
    m_onDisk = loaded.bytes;
    std::string notice;
    if (loaded.undecodableFileFound && keepAsideNow) {
        // Kept aside now, so that the user can be told where the list went.
        const auto kept = ProjectsFile::keepAside(m_path, m_fileSystem);
        m_unreadable = kept ? Unreadable::keptAside : Unreadable::keepAtNextSave;
        notice = kept ? rescuedLine : "Your project list couldn\u2019t be read or kept aside: " + kept.error;
    } else if (loaded.undecodableFileFound) {
        m_unreadable = Unreadable::keepAtNextSave;
    } else if (loaded.standing == PrivateFile::Standing::notRegular) {
        // Nothing to keep, and nothing a save may replace.
        m_unreadable = Unreadable::none;
        notice = FileNotices::refused(loaded.standing, shownPath);
    } else if (PrivateFile{loaded.standing, {}}.refused()) {
        // Not used, but not lost either: its bytes go aside at the first save.
        m_unreadable = Unreadable::keepAtNextSave;
        notice = FileNotices::refused(loaded.standing, shownPath);
    } else {
        m_unreadable = Unreadable::none;
        if (loaded.standing == PrivateFile::Standing::readableByOthers)
            notice = FileNotices::readableByOthers(shownPath);
    }
    setNotices(std::move(notice), m_saveNotice, m_stillApproved);
    takeLoaded(std::move(loaded));
}

void ProjectStore::reload() {
    auto loaded = ProjectsFile::load(m_path, m_fileSystem);
    if (loaded.undecodableFileFound) {
        m_unreadable = Unreadable::keepAtNextSave;
        return;
    }
    // What the file is now is said as at start: a FIFO or another user's file put in its place
    // leaves no list, and the panel says why.
    std::string notice;
    if (PrivateFile{loaded.standing, {}}.refused()) {
        notice = FileNotices::refused(loaded.standing, shownPath);
    } else if (loaded.standing == PrivateFile::Standing::readableByOthers) {
        notice = FileNotices::readableByOthers(shownPath);
    }
    // Another user's file, or one others may write, is kept aside before a save replaces it.
    const bool keep = !loaded.bytes && loaded.standing != PrivateFile::Standing::missing &&
                      loaded.standing != PrivateFile::Standing::notRegular;
    m_unreadable = keep ? Unreadable::keepAtNextSave : Unreadable::none;
    m_onDisk = loaded.bytes;
    setNotices(std::move(notice), m_saveNotice, m_stillApproved);
    takeLoaded(std::move(loaded));
}

void ProjectStore::takeLoaded(ProjectsFile::Loaded loaded) {
    if (loaded.refused != m_refused) {
        m_refused = std::move(loaded.refused);
        emit noticesChanged();
    }
    setProjects(std::move(loaded.projects));
}

std::string ProjectStore::notSavedLine(const std::string& reason) {
    return "Couldn\u2019t save your projects: " + reason;
}

std::string ProjectStore::stillApprovedLine(const std::string& name) {
    return name + " is still approved";
}

std::string ProjectStore::approvedAlreadyLine(const std::string& path, const std::string& name) {
    return name.empty() ? path + " is approved already" : path + " is approved already, as " + name;
}

std::vector<std::string> ProjectStore::notices() const {
    std::vector<std::string> lines;
    if (!m_fileNotice.empty()) lines.push_back(m_fileNotice);
    if (!m_refused.empty()) {
        auto line = "Not used: the project at " + UnicodeText::shownSafely(m_refused.front().path) +
                    " has a folder or name that isn\u2019t valid text";
        if (m_refused.size() > 1) line += " (and " + std::to_string(m_refused.size() - 1) + " more)";
        lines.push_back(std::move(line));
    }
    for (const auto* line : {&m_saveNotice, &m_stillApproved})
        if (!line->empty()) lines.push_back(*line);
    return lines;
}

ProjectChange ProjectStore::add(const std::string& folder, std::optional<SupportedAgentTool> tool,
                                const std::vector<SupportedAgentTool>& installedTools) {
    if (!ProjectList::isUsableText(folder))
        return {ProjectChange::Kind::refused, ProjectList::unusablePathRefusal(folder)};
    return change([&](std::vector<ApprovedProject>& projects) {
        auto project = ProjectList::newProject(projects, folder, tool, installedTools, newId());
        if (!project) return false;
        projects.push_back(std::move(*project));
        return true;
    });
}

ProjectChange ProjectStore::remove(const std::string& id) {
    // Named as the user sees it now, for the line that says it is still approved.
    std::string name;
    for (const auto& p : m_projects)
        if (p.id == id) name = p.name;
    return change(
        [&](std::vector<ApprovedProject>& projects) {
            std::erase_if(projects, [&](const ApprovedProject& p) { return p.id == id; });
            return true;
        },
        name.empty() ? std::string() : stillApprovedLine(name));
}

ProjectChange ProjectStore::restore(const ApprovedProject& project, std::size_t index) {
    if (!ProjectList::isUsableText(project.path))
        return {ProjectChange::Kind::refused, ProjectList::unusablePathRefusal(project.path)};
    return change([&](std::vector<ApprovedProject>& projects) {
        if (std::any_of(projects.begin(), projects.end(), [&](const ApprovedProject& p) {
                return p.id == project.id || p.path == project.path;
            }))
            return false;
        projects.insert(projects.begin() + static_cast<std::ptrdiff_t>(std::min(index, projects.size())),
                        project);
        return true;
    });
}

ProjectChange ProjectStore::setDefaultTool(const std::string& id, SupportedAgentTool tool) {
    return change([&](std::vector<ApprovedProject>& projects) {
        const auto found = std::find_if(projects.begin(), projects.end(),
                                        [&](const ApprovedProject& p) { return p.id == id; });
        if (found == projects.end()) return false;
        found->defaultTool = std::string(tool.id());
        return true;
    });
}

ProjectChange ProjectStore::change(const std::function<bool(std::vector<ApprovedProject>&)>& edit,
                                   const std::string& stillApproved) {
    // The file may have been edited by hand or by another program since it was last read or
    // written: the edit applies to what it holds now.
    auto projects = m_projects;
    auto refused = m_refused;
    auto disk = ProjectsFile::load(m_path, m_fileSystem);
    const bool changedOnDisk = disk.bytes && disk.bytes != m_onDisk;
    if (changedOnDisk) {
        projects = std::move(disk.projects);
        refused = std::move(disk.refused);
    } else if (!disk.bytes && disk.standing != PrivateFile::Standing::missing &&
               disk.standing != PrivateFile::Standing::notRegular && m_unreadable != Unreadable::keptAside) {
        // There but not used: its bytes go aside before the save replaces them.
        m_unreadable = Unreadable::keepAtNextSave;
    }
    if (!edit(projects)) {
        // Nothing to write, but what the file holds now is on disk already: the list follows it.
        if (changedOnDisk) {
            m_onDisk = std::move(disk.bytes);
            ProjectsFile::Loaded now;
            now.projects = std::move(projects);
            now.refused = std::move(refused);
            takeLoaded(std::move(now));
        }
        return ProjectChange::unchanged();
    }

    // What the file held that the app does not use goes back into it, after the rest.
    auto whole = projects;
    whole.insert(whole.end(), refused.begin(), refused.end());
    const bool keepAside = m_unreadable == Unreadable::keepAtNextSave;
    const auto saved = ProjectsFile::save(m_path, whole, m_fileSystem, keepAside);
    if (!saved) {
        setNotices(m_fileNotice, notSavedLine(saved.error),
                   stillApproved.empty() ? m_stillApproved : stillApproved);
        return {ProjectChange::Kind::notSaved, saved.error};
    }
    m_unreadable = Unreadable::none;
    m_onDisk = ProjectsFile::encode(whole);
    setNotices(keepAside ? rescuedLine : std::string(), {}, {});
    ProjectsFile::Loaded written;
    written.projects = std::move(projects);
    written.refused = std::move(refused);
    takeLoaded(std::move(written));
    return {ProjectChange::Kind::saved, {}};
}

void ProjectStore::setProjects(std::vector<ApprovedProject> projects) {
    if (projects == m_projects) return;
    m_projects = std::move(projects);
    emit projectsChanged();
}

void ProjectStore::setNotices(std::string fileNotice, std::string saveNotice, std::string stillApproved) {
    if (fileNotice == m_fileNotice && saveNotice == m_saveNotice && stillApproved == m_stillApproved) return;
    m_fileNotice = std::move(fileNotice);
    m_saveNotice = std::move(saveNotice);
    m_stillApproved = std::move(stillApproved);
    emit noticesChanged();
}

} // namespace ovramac
