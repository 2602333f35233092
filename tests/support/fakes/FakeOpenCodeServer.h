#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ovramac::testing {

// A stand-in for OpenCode's own server on 127.0.0.1, on the test's event loop: HTTP/1.1 with
// basic auth, the requests waiting at /permission, an event stream at /event that the test
// writes into as it likes (chunked, as OpenCode sends it), a session's messages and the
// permission reply call. Every request is logged.
class FakeOpenCodeServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QByteArray authorization;
        QByteArray body;
    };

    // On `port`, or on any free one.
    explicit FakeOpenCodeServer(QByteArray password, quint16 port = 0) : m_password(std::move(password)) {
        m_server.listen(QHostAddress::LocalHost, port);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (auto* socket = m_server.nextPendingConnection()) {
                m_buffers[socket];
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_buffers.erase(socket);
                    m_streams.removeAll(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    // Its connections go with the listening socket, after the state they would update.
    ~FakeOpenCodeServer() {
        for (auto* socket : m_server.findChildren<QTcpSocket*>())
            socket->disconnect();
    }

    int port() const { return m_server.serverPort(); }
    // GET /permission answers 503 this many times first, as a server that is still starting, and
    // then with `waiting`.
    int startRefusals = 0;
    QByteArray waiting = "[]";
    // This many GET /permission are never answered first, as a server that hangs a request that
    // came early in its start.
    int startsUnanswered = 0;
    // What GET /session/{id}/message answers, and with which status.
    QByteArray messages = "[]";
    int messagesStatus = 200;

    const std::vector<Request>& requests() const { return m_requests; }
    int count(QByteArrayView targetStart) const {
        int n = 0;
        for (const auto& r : m_requests)
            n += r.target.startsWith(targetStart);
        return n;
    }
    int openStreams() const { return static_cast<int>(m_streams.size()); }

    // Writes `bytes` into every open event stream as one chunk.
    void send(const QByteArray& bytes) {
        for (auto& stream : m_streams)
            stream->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    }
    void sendEvent(const QByteArray& json) { send("data: " + json + "\n\n"); }
    // Ends every event stream the way a server that quits does.
    void dropStreams() {
        for (auto& stream : QList(m_streams))
            stream->abort();
    }
    // The server is gone: nothing listens on its port any more.
    void close() {
        m_server.close();
        dropStreams();
    }

private:
    void read(QTcpSocket* socket) {
        auto& buffer = m_buffers[socket];
        buffer += socket->readAll();
        while (true) {
            const auto headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            Request request;
            qsizetype length = 0;
            const auto lines = buffer.left(headerEnd).split('\n');
            const auto words = lines.value(0).trimmed().split(' ');
            request.method = words.value(0);
            request.target = words.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const auto colon = lines[i].indexOf(':');
                const auto name = lines[i].left(colon).trimmed().toLower();
                const auto value = lines[i].mid(colon + 1).trimmed();
                if (name == "authorization") request.authorization = value;
                if (name == "content-length") length = value.toLongLong();
            }
            if (buffer.size() < headerEnd + 4 + length) return;
            request.body = buffer.mid(headerEnd + 4, length);
            buffer.remove(0, headerEnd + 4 + length);
            m_requests.push_back(request);
            answer(socket, request);
        }
    }

    void answer(QTcpSocket* socket, const Request& request) {
        if (request.authorization != "Basic " + ("opencode:" + m_password).toBase64())
            return reply(socket, 401, R"({"error":"unauthorized"})");
        if (request.target == "/permission" && request.method == "GET") {
            if (startsUnanswered > 0) {
                --startsUnanswered;
                return;
            }
            if (startRefusals > 0) {
                --startRefusals;
                return reply(socket, 503, "starting");
            }
            return reply(socket, 200, waiting);
        }
        if (request.target == "/event") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n");
            m_streams.append(socket);
            return;
        }
        if (request.target.startsWith("/session/") && request.method == "GET")
            return reply(socket, messagesStatus, messages);
        if (request.target.startsWith("/permission/") && request.method == "POST")
            return reply(socket, 200, "true");
        reply(socket, 404, "{}");
    }

    static void reply(QTcpSocket* socket, int status, const QByteArray& body) {
        socket->write("HTTP/1.1 " + QByteArray::number(status) +
                      " X\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QByteArray m_password;
    QTcpServer m_server;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    QList<QTcpSocket*> m_streams;
    std::vector<Request> m_requests;
};

} // namespace ovramac::testing
