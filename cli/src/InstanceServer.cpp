#include "ovramac/cli/InstanceServer.h"

#include "ovramac/cli/InstanceLock.h"

#include <QLocalSocket>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovramac {
namespace {

// A request is a short line; anything longer is not one of ours.
constexpr qint64 requestLimit = 1 << 20;
constexpr int requestMilliseconds = 10000;

bool fromThisUser(const QLocalSocket& socket) {
    const int fd = static_cast<int>(socket.socketDescriptor());
#if defined(SO_PEERCRED)
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::getuid();
#endif
}

std::optional<std::vector<std::string>> argumentsOf(const QByteArray& line) {
    const auto document =
        nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    // With exceptions off, text that does not parse gives a discarded value, which is no array
    // either.
    if (!document.is_array()) return std::nullopt;
    std::vector<std::string> arguments;
    for (const auto& item : document) {
        if (!item.is_string()) return std::nullopt;
        arguments.push_back(item.get<std::string>());
    }
    return arguments;
}

QByteArray replyLine(const CommandOutcome& outcome) {
    const nlohmann::json reply{{"exit", outcome.exitCode}, {"out", outcome.out}, {"err", outcome.err}};
    // Bytes that are not UTF-8 are replaced, as dump() would otherwise throw on them.
    return QByteArray::fromStdString(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                                     "\n");
}

void reply(QLocalSocket& socket, const CommandOutcome& outcome) {
    socket.write(replyLine(outcome));
    // Out now: the answer may be the last thing this instance does (quit).
    socket.flush();
    socket.disconnectFromServer();
}

} // namespace

InstanceServer::InstanceServer(QString socketPath, Handler handler, QObject* parent)
    : QObject(parent), m_path(std::move(socketPath)), m_handler(std::move(handler)) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (auto* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool InstanceServer::listen() {
    // Checked before listening, because the retry below removes what it finds at the path.
    m_error = inTheWay();
    if (!m_error.isEmpty()) return false;
    if (m_server.listen(m_path)) return true;
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        // The caller already holds the instance lock, so a socket still at this address is taken
        // as left by an instance that ended, and is cleared for one more try.
        QLocalServer::removeServer(m_path);
        if (m_server.listen(m_path)) return true;
    }
    m_error = m_server.errorString();
    return false;
}

QString InstanceServer::inTheWay() const {
    if (m_path.toUtf8().size() > InstanceLock::maximumSocketPathBytes)
        return QStringLiteral("the path is too long for a socket (%1 bytes, at most %2)")
            .arg(m_path.toUtf8().size())
            .arg(InstanceLock::maximumSocketPathBytes);
    struct stat info {};
    // lstat does not follow links, so a link at the path counts as something other than a socket,
    // even when it points to one.
    if (::lstat(m_path.toLocal8Bit().constData(), &info) != 0 || S_ISSOCK(info.st_mode)) return {};
    return S_ISDIR(info.st_mode) ? QStringLiteral("a folder is in the way")
                                 : QStringLiteral("something that is not a socket is in the way");
}

void InstanceServer::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!fromThisUser(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A client that never finishes its line is dropped.
    auto* unfinished = new QTimer(socket);
    unfinished->setSingleShot(true);
    connect(unfinished, &QTimer::timeout, socket, &QLocalSocket::abort);
    unfinished->start(requestMilliseconds);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, unfinished] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > requestLimit) socket->abort();
            return;
        }
        auto arguments = argumentsOf(socket->readLine(requestLimit).trimmed());
        // One line per connection, answered however long its command takes.
        unfinished->stop();
        disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
        if (!arguments) {
            reply(*socket, CommandOutcome{2, {}, "ovramac: not a request\n"});
            return;
        }
        answer(socket, std::move(*arguments));
    });
}

QCoro::Task<> InstanceServer::answer(QPointer<QLocalSocket> socket, std::vector<std::string> arguments) {
    const auto outcome = co_await m_handler(std::move(arguments));
    // A client that left meanwhile hears nothing.
    if (socket) reply(*socket, outcome);
}

} // namespace ovramac
