/*
 * Sends one command to a running instance over its local socket and returns the exit code and
 * texts it answers. Request and reply are one line of JSON each, an array and an object. A failed
 * connection or send, or a malformed reply, gives no value, and takeLockOrAsk() then tries the
 * lock again.
 */
#include "ovramac/cli/InstanceClient.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <nlohmann/json.hpp>

namespace ovramac {

std::optional<CommandOutcome> InstanceClient::ask(const QString& socketPath,
                                                  const std::vector<std::string>& arguments,
                                                  int timeoutMilliseconds) {
    // One deadline spans all the waits: of 20000 ms, a connect that takes 3000 leaves 17000 for
    // the rest.
    const QDeadlineTimer deadline(timeoutMilliseconds);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return std::nullopt;
    const auto request =
        nlohmann::json(arguments).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    socket.write(QByteArray::fromStdString(request + "\n"));
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return std::nullopt;
    QByteArray line;
    while (!line.endsWith('\n')) {
        // A timeout or a closed connection ends the loop; a reply cut short then fails to parse as
        // an object.
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        line += socket.readAll();
    }
    const auto reply =
        nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!reply.is_object()) return std::nullopt;
    const auto exit = reply.find("exit");
    const auto out = reply.find("out");
    const auto err = reply.find("err");
    if (exit == reply.end() || !exit->is_number_integer() || out == reply.end() || !out->is_string() ||
        err == reply.end() || !err->is_string())
        return std::nullopt;
    return CommandOutcome{exit->get<int>(), out->get<std::string>(), err->get<std::string>()};
}

} // namespace ovramac
