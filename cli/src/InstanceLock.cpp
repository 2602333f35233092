#include "ovramac/cli/InstanceLock.h"

#include "ovramac/cli/CommandLine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace ovramac {
namespace {

// QLockFile does not say why it could not write the lock (a full disk, most often): writing as
// much beside it gives the system's words.
QString whyNoFileIn(const QString& folder) {
    const auto probe = (folder + QStringLiteral("/.ovramac.lock.probe-%1").arg(::getpid())).toStdString();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return QString::fromStdString(std::generic_category().message(errno));
    const std::string contents(256, '\n');
    int error = 0;
    if (::write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) error = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return error ? QString::fromStdString(std::generic_category().message(error)) : QString();
}

} // namespace

InstanceLock::InstanceLock(QString ovraFolder) : m_folder(std::move(ovraFolder)) {}

InstanceLock::Result InstanceLock::tryAcquire(int waitMilliseconds) {
    const QFileInfo folder(m_folder);
    if (!folder.exists()) {
        if (!QDir().mkpath(m_folder)) {
            m_error = QStringLiteral("cannot create the folder %1").arg(m_folder);
            return Result::failed;
        }
        // Others must not write where the app keeps its key and projects.
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else if (!folder.isDir()) {
        m_error = QStringLiteral("%1 is not a folder").arg(m_folder);
        return Result::failed;
    }
    const auto path = m_folder + QStringLiteral("/ovramac.lock");
    // The lock file is read by whoever finds it there: a FIFO in its place would block that for
    // good, and a link to /dev/zero would feed it without end.
    if (const QFileInfo lockFile(path); (lockFile.exists() || lockFile.isSymLink()) && !lockFile.isFile()) {
        m_error = QStringLiteral("%1 is not a regular file").arg(path);
        return Result::failed;
    }
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(path);
        // A lock whose holder is gone is taken over at once.
        m_lock->setStaleLockTime(0);
    }
    if (m_lock->tryLock(waitMilliseconds)) return Result::acquired;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        return Result::heldElsewhere;
    case QLockFile::PermissionError:
        m_error = QStringLiteral("cannot write the lock file %1: permission denied").arg(path);
        break;
    default: {
        const auto why = whyNoFileIn(m_folder);
        m_error = why.isEmpty() ? QStringLiteral("cannot take the lock file %1").arg(path)
                                : QStringLiteral("cannot take the lock file %1: %2").arg(path, why);
        break;
    }
    }
    return Result::failed;
}

InstanceLock::Holder InstanceLock::holderKind() const {
    const auto pid = holder();
    if (pid <= 0) return Holder::unknown;
    // Linux shows every process's arguments here; elsewhere nothing is known of them.
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return Holder::unknown;
    // Each argument ends with a NUL; a process that has ended shows none.
    auto words = file.read(64 * 1024).split('\0');
    if (!words.isEmpty() && words.back().isEmpty()) words.removeLast();
    if (words.isEmpty()) return Holder::unknown;
    std::vector<std::string> arguments;
    for (qsizetype i = 1; i < words.size(); ++i)
        arguments.push_back(words[i].toStdString());
    const auto parsed = CommandLine::parse(arguments);
    return parsed.command && parsed.command->verb == AppCommand::Verb::run ? Holder::instance
                                                                           : Holder::command;
}

qint64 InstanceLock::holder() const {
    qint64 pid = 0;
    if (m_lock) m_lock->getLockInfo(&pid, nullptr, nullptr);
    return pid;
}

namespace {

// A folder only this user can enter: theirs, and no permission bits for anyone else.
bool isPrivateFolder(const QString& path) {
    const QFileInfo info(path);
    constexpr auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::WriteOther | QFile::ExeOther;
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid() &&
           !(info.permissions() & others);
}

} // namespace

QString InstanceLock::socketPath() const {
    const auto canonical = QFileInfo(m_folder).canonicalFilePath();
    const auto digest = QCryptographicHash::hash((canonical.isEmpty() ? m_folder : canonical).toUtf8(),
                                                 QCryptographicHash::Sha256)
                            .toHex()
                            .left(16);
    const auto name = QStringLiteral("ovramac-") + QString::fromLatin1(digest) + QStringLiteral(".socket");
    const auto path = runtimeFolder() + QStringLiteral("/") + name;
    if (path.toUtf8().size() <= maximumSocketPathBytes) return path;
    // Past what a socket address holds (a deep home): a short folder of the user's own in /tmp,
    // used only when it is theirs alone.
    const auto shortFolder = QStringLiteral("/tmp/ovramac-%1").arg(::getuid());
    if (!QFileInfo::exists(shortFolder) && QDir().mkdir(shortFolder))
        QFile::setPermissions(shortFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return isPrivateFolder(shortFolder) ? shortFolder + QStringLiteral("/") + name : path;
}

QString InstanceLock::runtimeFolder() const {
    // The session's runtime folder when it is the user's alone; Qt's own fallback would take a folder
    // under /tmp that another user may have made first.
    const auto session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && QFileInfo(session).isAbsolute() && isPrivateFolder(session)) return session;
    const auto own = m_folder + QStringLiteral("/run");
    if (!QFileInfo::exists(own) && QDir().mkdir(own))
        QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return own;
}

} // namespace ovramac
