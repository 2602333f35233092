#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace ovramac {

// One instance per ~/.ovra: a lock file inside the folder it guards, so that every start over the
// same folder sees it whatever its other environment, and the name of the instance's local socket.
class InstanceLock {
public:
    enum class Result { acquired, heldElsewhere, failed };

    explicit InstanceLock(QString ovraFolder);

    // Waits up to `waitMilliseconds` for a holder to let go.
    Result tryAcquire(int waitMilliseconds = 0);
    // What failed, in one line, after `failed`.
    const QString& error() const { return m_error; }
    // The holder's process id after `heldElsewhere`, 0 when unknown.
    qint64 holder() const;
    // What the holder is, as its own arguments say where the system shows them: an instance of
    // the app, or a command line acting on the files for a moment.
    enum class Holder { instance, command, unknown };
    Holder holderKind() const;
    // In the user's runtime folder, named after the guarded folder; where that path would be too
    // long for a socket, in a short folder of the user's own.
    QString socketPath() const;
    // What a socket's address holds, without its final zero byte.
    static constexpr qsizetype maximumSocketPathBytes = 107;
    // $XDG_RUNTIME_DIR where it is a folder of this user's alone, else `run` in the guarded folder.
    QString runtimeFolder() const;

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QString m_error;
};

} // namespace ovramac
