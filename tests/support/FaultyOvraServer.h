#pragma once

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ovramac::testing {

// An Ovra server on 127.0.0.1 written on bare sockets, so that it can fail the way real networks
// do: a connection reset in the middle of a body, a reply that never ends, a reply that comes too
// late. One request per connection. It runs in a child process of its own, so that the memory
// it spends on huge replies is not counted as the app's.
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
        // Not sent before openGate().
        bool held = false;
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
        void* shared =
            ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        m_shared = new (shared) Shared;
        m_server = ::fork();
        if (m_server == 0) {
            acceptLoop();
            ::_exit(0);
        }
    }
    ~FaultyOvraServer() { stop(); }
    FaultyOvraServer(const FaultyOvraServer&) = delete;
    FaultyOvraServer& operator=(const FaultyOvraServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/mcp"; }

    int count(const std::string& tool) const { return m_shared->counts[slot(tool)]; }

    // Lets the held answers go.
    void openGate() { m_shared->gateOpen = true; }

    void stop() {
        if (m_server <= 0) return;
        // The server and the processes serving its connections.
        ::kill(-m_server, SIGKILL);
        ::kill(m_server, SIGKILL);
        ::waitpid(m_server, nullptr, 0);
        m_server = -1;
        ::close(m_listener);
        ::munmap(m_shared, sizeof(Shared));
    }

private:
    // What the server process tells the test process.
    struct Shared {
        std::atomic<int> counts[3]{0, 0, 0};
        std::atomic<bool> gateOpen{false};
    };
    static int slot(const std::string& tool) { return tool == "presence" ? 0 : tool == "listen" ? 1 : 2; }

    // In the server process, until it is killed. Each connection gets a process of its own
    // rather than a thread: a process forked from a threaded one must not start threads.
    void acceptLoop() {
        ::setpgid(0, 0);
        ::signal(SIGCHLD, SIG_IGN);
        while (true) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            if (::fork() == 0) {
                serve(client);
                ::_exit(0);
            }
            ::close(client);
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

    void serve(int fd) {
        const auto tool = readTool(fd);
        if (!tool.empty()) {
            const int earlier = m_shared->counts[slot(tool)]++;
            const Answer answer = m_script(tool, earlier);
            while (answer.held && !m_shared->gateOpen)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
                std::this_thread::sleep_for(answer.delay);
                sendAll(fd, head) && sendAll(fd, answer.body);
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
                std::this_thread::sleep_for(std::chrono::hours(1));
                break;
            }
        }
        ::close(fd);
    }

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    pid_t m_server = -1;
    Shared* m_shared = nullptr;
};

} // namespace ovramac::testing
