#pragma once

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ovramac::testing {

// An Ovra server on 127.0.0.1 written on bare sockets, so that it can fail the way real networks
// do: a connection reset in the middle of a body, a reply that never ends, a reply that comes too
// late. One request per connection, each served by a thread of its own. Huge bodies are made
// while they are sent, so the test's own memory stays small and the app's figure means something.
class FaultyOvraServer {
public:
    enum class Fault {
        none,
        resetMidBody, // half the body, then a TCP reset
        neverEnds,    // the headers promise more body than ever comes
        late,         // the whole reply, after `delay`
        resetAfter,   // no reply: a TCP reset `delay` after the request arrived
    };
    struct Answer {
        int status = 200;
        std::string body;
        Fault fault = Fault::none;
        std::chrono::microseconds delay{0};
        // Not sent before openGate().
        bool held = false;
        // `fillBytes` copies of `fill` go into the body at `fillAt`, made while sending.
        char fill = ' ';
        std::size_t fillBytes = 0;
        std::size_t fillAt = 0;

        std::size_t size() const { return body.size() + fillBytes; }
    };
    // Called with the tool name and how many calls of that tool came before this one.
    using Script = std::function<Answer(const std::string& tool, int earlier)>;

    explicit FaultyOvraServer(Script script) : m_script(std::move(script)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 64);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~FaultyOvraServer() { stop(); }
    FaultyOvraServer(const FaultyOvraServer&) = delete;
    FaultyOvraServer& operator=(const FaultyOvraServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/mcp"; }

    int count(const std::string& tool) const { return m_counts[slot(tool)]; }
    // Held answers whose fault has begun: sent as far as it goes, or waiting to be late.
    int served() const { return m_served; }

    // Lets the held answers go.
    void openGate() {
        const std::lock_guard lock(m_mutex);
        m_gateOpen = true;
        m_wake.notify_all();
    }

    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping) return;
            m_stopping = true;
            m_wake.notify_all();
        }
        if (m_acceptor.joinable()) m_acceptor.join();
        std::vector<std::thread> serving;
        {
            const std::lock_guard lock(m_mutex);
            serving.swap(m_serving);
        }
        for (auto& thread : serving)
            thread.join();
        ::close(m_listener);
    }

private:
    static int slot(const std::string& tool) { return tool == "presence" ? 0 : tool == "listen" ? 1 : 2; }

    bool stopping() const {
        const std::lock_guard lock(m_mutex);
        return m_stopping;
    }

    // Waits until `ready` holds or the server stops; false when it stopped.
    bool waitUntil(const std::function<bool()>& ready) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_stopping || ready(); });
        return !m_stopping;
    }
    // Sleeps `duration`, or less when the server stops; false when it stopped.
    bool sleepFor(std::chrono::microseconds duration) {
        std::unique_lock lock(m_mutex);
        return !m_wake.wait_for(lock, duration, [&] { return m_stopping; });
    }

    void acceptLoop() {
        while (!stopping()) {
            pollfd listener{m_listener, POLLIN, 0};
            if (::poll(&listener, 1, 20) <= 0) continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const std::lock_guard lock(m_mutex);
            m_serving.emplace_back([this, client] {
                serve(client);
                ::close(client);
            });
        }
    }

    // The tool name of the request on `fd`, read whole; empty when the peer went away first.
    std::string readTool(int fd) {
        std::string request;
        char buffer[4096];
        std::size_t headerEnd = std::string::npos;
        std::size_t bodyLength = 0;
        while (true) {
            if (headerEnd == std::string::npos &&
                (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
                headerEnd += 4;
                const auto field = request.find("Content-Length: ");
                if (field != std::string::npos && field < headerEnd)
                    bodyLength = std::stoul(request.substr(field + 16));
            }
            if (headerEnd != std::string::npos && request.size() >= headerEnd + bodyLength) break;
            pollfd peer{fd, POLLIN, 0};
            if (::poll(&peer, 1, 20) == 0) {
                if (stopping()) return {};
                continue;
            }
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return {};
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const auto body = nlohmann::json::parse(request.substr(headerEnd), nullptr, false);
        if (!body.is_object() || !body.contains("params")) return "?";
        return body["params"].value("name", "?");
    }

    bool sendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            pollfd peer{fd, POLLOUT, 0};
            if (::poll(&peer, 1, 20) == 0) {
                if (stopping()) return false;
                continue;
            }
            const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // The first `limit` bytes of the answer's body, the fill made in chunks as it goes.
    bool sendBody(int fd, const Answer& answer, std::size_t limit) {
        const std::string_view body(answer.body);
        const auto at = std::min(answer.fillAt, body.size());
        std::size_t sent = 0;
        const auto part = [&](std::string_view bytes) {
            const auto n = std::min(bytes.size(), limit - sent);
            sent += n;
            return sendAll(fd, bytes.substr(0, n));
        };
        if (!part(body.substr(0, at))) return false;
        const std::string chunk(64 * 1024, answer.fill);
        for (std::size_t left = answer.fillBytes; left > 0 && sent < limit;) {
            const auto n = std::min(left, chunk.size());
            if (!part(std::string_view(chunk).substr(0, n))) return false;
            left -= n;
        }
        return part(body.substr(at));
    }

    static void reset(int fd) {
        // Closing with a zero linger time sends a reset instead of an orderly end.
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }

    void serve(int fd) {
        const int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        const auto tool = readTool(fd);
        if (tool.empty()) return;
        const int earlier = m_counts[slot(tool)]++;
        const Answer answer = m_script(tool, earlier);
        if (answer.held && !waitUntil([&] { return m_gateOpen; })) return;
        const auto begun = [&] {
            if (answer.held) ++m_served;
            return true;
        };
        const std::size_t promised = answer.size() + (answer.fault == Fault::neverEnds ? 1000 : 0);
        const std::string head =
            "HTTP/1.1 " + std::to_string(answer.status) +
            " Fault\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(promised) +
            "\r\nConnection: close\r\n\r\n";
        switch (answer.fault) {
        case Fault::none:
            sendAll(fd, head) && sendBody(fd, answer, answer.size());
            break;
        case Fault::late:
            begun() && sleepFor(answer.delay) && sendAll(fd, head) && sendBody(fd, answer, answer.size());
            break;
        case Fault::resetMidBody:
            sendAll(fd, head) && sendBody(fd, answer, answer.size() / 2);
            reset(fd);
            break;
        case Fault::neverEnds:
            sendAll(fd, head) && sendBody(fd, answer, answer.size()) && begun();
            waitUntil([] { return false; });
            break;
        case Fault::resetAfter:
            sleepFor(answer.delay);
            reset(fd);
            break;
        }
    }

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_counts[3]{0, 0, 0};
    std::atomic<int> m_served{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_gateOpen = false;
    bool m_stopping = false;
    std::thread m_acceptor;
    std::vector<std::thread> m_serving;
};

} // namespace ovramac::testing
