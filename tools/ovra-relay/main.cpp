// ovra-relay: a small local stand-in for the Ovra server, for demos and end-to-end tests.
//
//   ovra-relay [--port N] [--config FILE] [--input FILE]
//   ovra-relay --help
//
// It speaks the JSON-RPC "tools/call" contract on 127.0.0.1: "presence", "listen" (a real
// long-poll), "status" and "tell", and answers 401 to any request without its Bearer key.
// Each line read from standard input (or --input) is something the phone user said; a line
// "/live on" or "/live off" sets whether the phone is live. Every "status" and "tell" is printed.
// With --config, the relay writes the app's config file there (url and key, readable by the user
// only), reusing the key already in that file, so a restarted relay is the same server to the app.
// The key is never printed and never taken on the command line.
// The end of standard input (Ctrl-D) ends the relay; the end of an --input file ends it once
// every line has reached the app and the app has asked for more. A line is handed out again when
// its answer did not reach the app (it was stopped while it waited), so a restart loses none.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using json = nlohmann::json;

constexpr const char* usage = "usage: ovra-relay [--port N] [--config FILE] [--input FILE]\n"
                              "       ovra-relay --help\n";

constexpr const char* help =
    "A local stand-in for the Ovra server on 127.0.0.1, for demos and tests.\n"
    "  --port N       listen on port N (any free port when not given)\n"
    "  --config FILE  write the app's config file there (address and key, mode 0600)\n"
    "  --input FILE   read what the phone user says from FILE, not standard input\n"
    "  --help         print this and exit\n"
    "Each line is something the phone user said; \"/live on\" and \"/live off\" set whether\n"
    "the phone is live. The end of the input ends the relay; at the end of an --input\n"
    "file, once every line in it has reached the app.\n";

struct Options {
    bool help = false;
    int port = 0;
    std::string configPath;
    std::string inputPath;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            if (argc != 2) return std::nullopt;
            options.help = true;
            return options;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (flag == "--port") {
            options.port = std::atoi(value.c_str());
        } else if (flag == "--config") {
            options.configPath = value;
        } else if (flag == "--input") {
            options.inputPath = value;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

std::string freshKey() {
    std::random_device random;
    static constexpr char digits[] = "0123456789abcdef";
    std::string key = "relay-";
    for (int i = 0; i < 40; ++i)
        key += digits[random() % 16];
    return key;
}

// The key of an earlier run, so that the app keeps working across a restart.
std::string keyFrom(const std::string& configPath) {
    std::ifstream file(configPath);
    const auto config = json::parse(file, nullptr, false);
    if (config.is_object() && config.contains("key") && config["key"].is_string() && !config["key"].empty())
        return config["key"];
    return freshKey();
}

bool writeConfig(const std::string& path, const std::string& url, const std::string& key) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const auto temporary = path + ".relay-tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        if (!file) return false;
        ::chmod(temporary.c_str(), 0600);
        file << json{{"url", url}, {"key", key}}.dump();
        if (!file.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

class Relay {
public:
    explicit Relay(std::string key) : m_key(std::move(key)) {}

    void say(std::string text) {
        const std::lock_guard lock(m_mutex);
        m_said.push_back(std::move(text));
        m_wake.notify_all();
    }
    void setLive(bool live) {
        const std::lock_guard lock(m_mutex);
        m_live = live;
    }
    void stop() {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }
    // Until every line said has reached the app, and the app has come back for more.
    void awaitDelivered() {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock,
                    [&] { return (m_said.empty() && m_inFlight == 0 && !m_awaitingReturn) || m_stopping; });
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") != "Bearer " + m_key) {
            response.status = 401;
            return;
        }
        const auto body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || body.value("method", "") != "tools/call" || !body.contains("params") ||
            !body["params"].is_object()) {
            reply(response, body, std::nullopt);
            return;
        }
        const auto& params = body["params"];
        const std::string tool = params.value("name", "");
        const json arguments = params.contains("arguments") && params["arguments"].is_object()
                                   ? params["arguments"]
                                   : json::object();
        if (tool == "presence") {
            const std::lock_guard lock(m_mutex);
            reply(response, body, json{{"phone_live", m_live}});
        } else if (tool == "listen") {
            auto said = listen(arguments);
            auto items = json::array();
            for (const auto& text : said)
                items.push_back({{"text", text}});
            // The lines count as heard only once the answer is written whole; an app that went away
            // meanwhile leaves them for the next listen.
            const auto text = std::make_shared<std::string>(answerText(body, json{{"user_said", items}}));
            response.set_content_provider(
                text->size(), "application/json",
                [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return sink.write(text->data() + offset, length);
                },
                [this, said = std::move(said)](bool written) { settle(said, written); });
        } else if (tool == "status" || tool == "tell") {
            const auto text = arguments.value(tool == "status" ? "doing" : "spoken", "");
            const auto session = arguments.value("session", "");
            std::printf("%s (%s): %s\n", tool.c_str(), session.c_str(), text.c_str());
            std::fflush(stdout);
            reply(response, body, json{{"ok", true}});
        } else {
            reply(response, body, std::nullopt);
        }
    }

private:
    // Returns at once when something was said, else waits up to "wait_seconds" for it.
    std::vector<std::string> listen(const json& arguments) {
        const int waitSeconds = std::clamp(arguments.value("wait_seconds", 15), 0, 20);
        std::unique_lock lock(m_mutex);
        // The app is back for more: what it heard before has been answered.
        m_awaitingReturn = false;
        m_wake.notify_all();
        m_wake.wait_for(lock, std::chrono::seconds(waitSeconds),
                        [&] { return !m_said.empty() || m_stopping; });
        std::vector<std::string> said(std::make_move_iterator(m_said.begin()),
                                      std::make_move_iterator(m_said.end()));
        m_said.clear();
        m_inFlight += said.size();
        return said;
    }

    // An answer that did not reach the app puts its lines back in front, in their order.
    void settle(const std::vector<std::string>& said, bool written) {
        const std::lock_guard lock(m_mutex);
        m_inFlight -= said.size();
        if (!written) m_said.insert(m_said.begin(), said.begin(), said.end());
        if (written && !said.empty()) m_awaitingReturn = true;
        m_wake.notify_all();
    }

    static std::string answerText(const json& request, const std::optional<json>& content) {
        json answer{{"jsonrpc", "2.0"},
                    {"id", request.is_object() && request.contains("id") ? request["id"] : json()}};
        if (content) {
            answer["result"] = {{"content", json::array({{{"type", "text"}, {"text", content->dump()}}})},
                                {"structuredContent", *content}};
        } else {
            answer["error"] = {{"code", -32601}, {"message", "unknown tool"}};
        }
        return answer.dump(-1, ' ', false, json::error_handler_t::replace);
    }

    static void reply(httplib::Response& response, const json& request, const std::optional<json>& content) {
        response.set_content(answerText(request, content), "application/json");
    }

    const std::string m_key;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_said;
    // Lines in answers still being written.
    std::size_t m_inFlight = 0;
    // Lines reached the app, which has not asked for more since.
    bool m_awaitingReturn = false;
    bool m_live = true;
    bool m_stopping = false;
};

} // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(usage, stdout);
        std::fputs(help, stdout);
        return 0;
    }
    const std::string key = options->configPath.empty() ? freshKey() : keyFrom(options->configPath);
    Relay relay(key);

    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.Post(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        relay.handle(request, response);
    });
    const int port = options->port > 0
                         ? (server.bind_to_port("127.0.0.1", options->port) ? options->port : -1)
                         : server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "ovra-relay: cannot listen on 127.0.0.1:%d\n", options->port);
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
    if (!options->configPath.empty() && !writeConfig(options->configPath, url, key)) {
        std::fprintf(stderr, "ovra-relay: cannot write %s\n", options->configPath.c_str());
        return 1;
    }
    std::printf("ovra-relay listening on %s\n", url.c_str());
    if (!options->configPath.empty()) std::printf("config written to %s\n", options->configPath.c_str());
    std::printf("type what the phone user says; \"/live off\" or \"/live on\" sets the phone\n");
    std::fflush(stdout);

    std::thread reader([&] {
        std::ifstream file;
        if (!options->inputPath.empty()) file.open(options->inputPath);
        std::istream& input = options->inputPath.empty() ? std::cin : file;
        for (std::string line; std::getline(input, line);) {
            if (line == "/live on" || line == "/live off") {
                relay.setLive(line == "/live on");
            } else if (!line.empty()) {
                relay.say(line);
            }
        }
        // Ctrl-D ends the relay at once; the end of a file once what it said has been heard. A
        // stop before the server runs would be lost.
        if (!options->inputPath.empty()) relay.awaitDelivered();
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Waiting listens end first: the server's stop waits for them.
        relay.stop();
        server.stop();
    });
    reader.detach();
    server.listen_after_bind();
    relay.stop();
    return 0;
}
