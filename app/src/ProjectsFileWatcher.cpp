/*
 * Reloads the project list shortly after its file or folder changes. Each signal restarts a 100 ms
 * one-shot timer, so a burst of changes causes one reload.
 */
#include "ovramac/app/ProjectsFileWatcher.h"

#include "ovramac/app/Companion.h"

#include <QFileInfo>

namespace ovramac {

ProjectsFileWatcher::ProjectsFileWatcher(Companion& state, QObject* parent)
    : QObject(parent), m_state(state), m_file(QString::fromStdString(state.projectsURL())) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(100);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        rewatch();
        m_state.reloadProjects();
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    rewatch();
}

// QFileSystemWatcher stops watching a file once it is removed or replaced, so the path is added
// again each time. The folder's watch notices a file that appears later.
void ProjectsFileWatcher::rewatch() {
    const auto folder = QFileInfo(m_file).absolutePath();
    if (!m_watcher.directories().contains(folder) && QFileInfo(folder).isDir()) m_watcher.addPath(folder);
    if (QFileInfo::exists(m_file)) m_watcher.addPath(m_file);
}

} // namespace ovramac
