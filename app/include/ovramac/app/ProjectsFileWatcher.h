#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace ovramac {

class Companion;

// Reloads the projects file into the state when someone replaces it. The folder is watched as
// well as the file: an atomic replace swaps the file's inode, which ends a watch on the file.
class ProjectsFileWatcher final : public QObject {
    Q_OBJECT
public:
    explicit ProjectsFileWatcher(Companion& state, QObject* parent = nullptr);

private:
    void rewatch();

    Companion& m_state;
    QString m_file;
    QFileSystemWatcher m_watcher;
    // Several events come for one replace (temp file written, renamed): read once they settle.
    QTimer m_settle;
};

} // namespace ovramac
