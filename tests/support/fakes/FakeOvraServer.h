#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovramac::testing {

// A stand-in Ovra server on 127.0.0.1 that records every request and answers as the test says.
class FakeOvraServer {
public:
    struct Request {
        std::string path;
        httplib::Headers headers;
        std::string rawBody;
        nlohmann::json body; // discarded when the body is not JSON
        std::string tool;    // params.name
        nlohmann::json arguments;
        std::chrono::steady_clock::time_point receivedAt;
    };

    struct Reply {
        int status = 200;
        std::string body;
        // Hold the answer until release() (or the server stops), as a long-poll does.
        bool hold = false;
        // Send the body one byte at a time, this far apart.
        std::chrono::milliseconds trickle{0};
        // Send the body in chunks without announcing its length.
        bool chunked = false;
        // Chunked, and after the body more spaces, as fast as the client takes them, without end.
        bool endless = false;
    };

    using Script = std::function<Reply(const Request&)>;

    FakeOvraServer() {
        m_server.Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            handle(request, response);
        });
        // Short keep-alive, so that stopping never waits long on an idle connection.
        m_server.set_keep_alive_timeout(1);
        // Answer at once: no Nagle delay on the small writes of a reply.
        m_server.set_tcp_nodelay(true);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeOvraServer() { stop(); }
    FakeOvraServer(const FakeOvraServer&) = delete;
    FakeOvraServer& operator=(const FakeOvraServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/mcp"; }
    int port() const { return m_port; }

    void setScript(Script script) {
        const std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }

    // Lets every held reply go.
    void release() {
        const std::lock_guard lock(m_mutex);
        ++m_releases;
        m_wake.notify_all();
    }

    void stop() {
        if (m_stopping.exchange(true)) return;
        {
            const std::lock_guard lock(m_mutex);
            m_wake.notify_all();
        }
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }

    std::vector<Request> requests() const {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::vector<std::string> tools() const {
        std::vector<std::string> names;
        for (const auto& r : requests())
            names.push_back(r.tool);
        return names;
    }
    std::size_t count(const std::string& tool) const {
        std::size_t n = 0;
        for (const auto& r : requests())
            n += r.tool == tool;
        return n;
    }
    // Requests that have arrived but not been answered yet.
    int open() const { return m_open; }

    // A good reply carrying this structured content.
    static Reply structured(const nlohmann::json& content) {
        return {200,
                nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"structuredContent", content}}}}
                    .dump()};
    }
    static Reply said(const std::vector<std::string>& texts) {
        auto items = nlohmann::json::array();
        for (const auto& text : texts)
            items.push_back({{"text", text}});
        return structured({{"user_said", items}});
    }
    // The usual server: present and idle, nothing said, and an empty answer to the rest.
    static Reply idle(const Request& request) {
        if (request.tool == "presence") return structured({{"phone_live", false}});
        if (request.tool == "listen") return structured({{"user_said", nlohmann::json::array()}});
        return structured(nlohmann::json::object());
    }

    // The usual server, except that calls of `tool` wait until release().
    static Script holding(std::string tool) {
        return [tool](const Request& request) {
            auto reply = idle(request);
            reply.hold = request.tool == tool;
            return reply;
        };
    }

private:
    void handle(const httplib::Request& request, httplib::Response& response) {
        Request recorded{request.path,
                         request.headers,
                         request.body,
                         nlohmann::json::parse(request.body, nullptr, false),
                         {},
                         {},
                         std::chrono::steady_clock::now()};
        if (recorded.body.is_object() && recorded.body.contains("params") &&
            recorded.body["params"].is_object()) {
            const auto& params = recorded.body["params"];
            if (params.contains("name") && params["name"].is_string()) recorded.tool = params["name"];
            if (params.contains("arguments")) recorded.arguments = params["arguments"];
        }
        Script script;
        int releases = 0;
        {
            const std::lock_guard lock(m_mutex);
            m_requests.push_back(recorded);
            script = m_script;
            releases = m_releases;
        }
        ++m_open;
        const Reply reply = script ? script(recorded) : idle(recorded);
        if (reply.hold) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_releases != releases || m_stopping; });
        }
        response.status = reply.status;
        if (reply.trickle.count() > 0) {
            auto body = std::make_shared<std::string>(reply.body);
            const auto pause = reply.trickle;
            response.set_chunked_content_provider(
                "application/json", [this, body, pause](size_t offset, httplib::DataSink& sink) {
                    if (offset >= body->size() || m_stopping) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(pause);
                    return sink.write(body->data() + offset, 1);
                });
        } else if (reply.endless) {
            auto body = std::make_shared<std::string>(reply.body);
            response.set_chunked_content_provider(
                "application/json", [this, body](size_t offset, httplib::DataSink& sink) {
                    if (m_stopping) return false;
                    if (offset < body->size())
                        return sink.write(body->data() + offset, body->size() - offset);
                    static const std::string spaces(65536, ' ');
                    return sink.write(spaces.data(), spaces.size());
                });
        } else if (reply.chunked) {
            auto body = std::make_shared<std::string>(reply.body);
            response.set_chunked_content_provider(
                "application/json", [this, body](size_t offset, httplib::DataSink& sink) {
                    if (offset >= body->size() || m_stopping) {
                        sink.done();
                        return true;
                    }
                    const auto n = std::min<size_t>(body->size() - offset, 65536);
                    return sink.write(body->data() + offset, n);
                });
        } else if (!reply.body.empty()) {
            response.set_content(reply.body, "application/json");
        }
        --m_open;
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Request> m_requests;
    Script m_script;
    int m_releases = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_open{0};
};

} // namespace ovramac::testing
