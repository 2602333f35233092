#pragma once

#include "ovramac/cli/CommandRunner.h"

#include <QCoroTask>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

namespace ovramac {

// The running instance's local socket. A client sends one line, a JSON array of the command's
// arguments (empty: show the panel), and reads one line back: {"exit", "out", "err"}. Only the
// same user may connect. A request whose answer takes a while (a launch) holds up no other.
class InstanceServer final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<CommandOutcome>(std::vector<std::string> arguments)>;

    InstanceServer(QString socketPath, Handler handler, QObject* parent = nullptr);

    // Listens, replacing a socket file left by an instance that is gone (the caller holds the lock).
    // Anything else in the socket's place stays, and the error says what it is.
    bool listen();
    const QString& error() const { return m_error; }

private:
    // Why nothing can listen at the path, before trying; empty when nothing is in the way.
    QString inTheWay() const;
    void serve(QLocalSocket* socket);
    QCoro::Task<> answer(QPointer<QLocalSocket> socket, std::vector<std::string> arguments);

    QString m_path;
    Handler m_handler;
    QLocalServer m_server;
    QString m_error;
};

} // namespace ovramac
