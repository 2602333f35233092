#pragma once

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ovramac::testing {

// An Ovra server on 127.0.0.1 written on bare sockets, so that it can fail the way real networks
// do: a connection reset in the middle of a body, a reply that never ends, a reply that comes too
// late. One request per connection.
class FaultyOvraServer {
public:
    enum class Fault {
        none,
        resetMidBody, // half the body, then a TCP reset
        neverEnds,    // the headers promise more body than ever comes
        late,         // the whole reply, after `delay`
    };
    struct Answer {
        int status = 200;
        std::string body;
        Fault fault = Fault::none;
        std::chrono::milliseconds delay{0};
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
        ::listen(m_listener, 16);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~FaultyOvraServer() { stop(); }
    FaultyOvraServer(const FaultyOvraServer&) = delete;
    FaultyOvraServer& operator=(const FaultyOvraServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/mcp"; }

    int count(const std::string& tool) const {
        const std::lock_guard lock(m_mutex);
        const auto found = m_counts.find(tool);
        return found == m_counts.end() ? 0 : found->second;
    }

    void stop() {
        if (m_stopping.exchange(true)) return;
        {
            const std::lock_guard lock(m_mutex);
            m_wake.notify_all();
            for (const int fd : m_clients)
                ::shutdown(fd, SHUT_RDWR);
        }
        ::shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        for (auto& worker : m_workers)
            worker.join();
        ::close(m_listener);
    }

    // A JSON-RPC reply carrying this structured content.
    static std::string structured(const nlohmann::json& content) {
        return nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"structuredContent", content}}}}
            .dump();
    }

private:
    void acceptLoop() {
        while (!m_stopping) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (m_stopping) return;
                continue;
            }
            const std::lock_guard lock(m_mutex);
            m_clients.push_back(client);
            m_workers.emplace_back([this, client] { serve(client); });
        }
    }

    // The tool name of the request on `fd`, read whole; empty when the peer went away first.
    static std::string readTool(int fd) {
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
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return {};
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const auto body = nlohmann::json::parse(request.substr(headerEnd), nullptr, false);
        if (!body.is_object() || !body.contains("params")) return "?";
        return body["params"].value("name", "?");
    }

    static bool sendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Waits until `delay` has passed or the server stops; true when it was not stopped.
    bool waitFor(std::chrono::milliseconds delay) {
        std::unique_lock lock(m_mutex);
        return !m_wake.wait_for(lock, delay, [this] { return m_stopping.load(); });
    }

    void serve(int fd) {
        const auto tool = readTool(fd);
        if (!tool.empty()) {
            int earlier = 0;
            {
                const std::lock_guard lock(m_mutex);
                earlier = m_counts[tool]++;
            }
            const Answer answer = m_script(tool, earlier);
            const std::size_t promised = answer.body.size() + (answer.fault == Fault::neverEnds ? 1000 : 0);
            const std::string head =
                "HTTP/1.1 " + std::to_string(answer.status) +
                " Fault\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(promised) +
                "\r\nConnection: close\r\n\r\n";
            switch (answer.fault) {
            case Fault::none:
                sendAll(fd, head) && sendAll(fd, answer.body);
                break;
            case Fault::late:
                if (waitFor(answer.delay)) sendAll(fd, head) && sendAll(fd, answer.body);
                break;
            case Fault::resetMidBody: {
                sendAll(fd, head) &&
                    sendAll(fd, std::string_view(answer.body).substr(0, answer.body.size() / 2));
                // Closing with a zero linger time sends a reset instead of an orderly end.
                const linger reset{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                break;
            }
            case Fault::neverEnds:
                sendAll(fd, head) && sendAll(fd, answer.body);
                waitFor(std::chrono::hours(1));
                break;
            }
        }
        const std::lock_guard lock(m_mutex);
        std::erase(m_clients, fd);
        ::close(fd);
    }

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
    std::vector<int> m_clients;
    std::map<std::string, int> m_counts;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopping{false};
};

} // namespace ovramac::testing
