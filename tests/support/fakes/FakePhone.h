#pragma once

#include "fakes/FakeOvraServer.h"
#include "fixtures/ProcessTable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ovramac::testing {

// A phone on a fake Ovra server: it says each queued message in one listen answer of its own,
// and hears what the app tells it.
class FakePhone {
public:
    explicit FakePhone(FakeOvraServer& server) : m_server(server) {
        server.setScript([this](const FakeOvraServer::Request& request) {
            if (request.tool == "presence" && m_live)
                return FakeOvraServer::structured({{"phone_live", true}});
            if (request.tool == "listen") {
                const std::lock_guard lock(m_mutex);
                if (!m_queue.empty()) {
                    auto texts = std::move(m_queue.front());
                    m_queue.pop_front();
                    return FakeOvraServer::said(texts);
                }
            }
            return FakeOvraServer::idle(request);
        });
    }

    // Whether the server says the phone is live, someone listening on it; not at first.
    void setLive(bool live) { m_live = live; }

    void say(std::string text) { sayTogether({std::move(text)}); }
    // Several texts in one answer.
    void sayTogether(std::vector<std::string> texts) {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(texts));
    }

    // One sentence the app told, and when the server had it.
    struct Told {
        std::string sentence;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Told> toldWithTimes() const {
        std::vector<Told> sentences;
        for (const auto& request : m_server.requests())
            if (request.tool == "tell")
                sentences.push_back({request.arguments.value("spoken", ""), request.receivedAt});
        return sentences;
    }
    // Everything told so far, in order.
    std::vector<std::string> told() const {
        std::vector<std::string> sentences;
        for (auto& told : toldWithTimes())
            sentences.push_back(std::move(told.sentence));
        return sentences;
    }
    std::size_t countOf(const std::string& sentence) const {
        const auto all = told();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), sentence));
    }
    // Waits until a told sentence (the `skip`+1st such) starts with `start`; gives it, or nothing in time.
    std::optional<Told> awaitToldStarting(const std::string& start,
                                          std::chrono::milliseconds limit = std::chrono::seconds(30),
                                          std::size_t skip = 0) const {
        std::optional<Told> found;
        eventually(
            [&] {
                std::size_t seen = 0;
                for (const auto& told : toldWithTimes())
                    if (told.sentence.starts_with(start) && seen++ == skip) found = told;
                return found.has_value();
            },
            limit);
        return found;
    }
    std::optional<std::string> awaitStarting(const std::string& start,
                                             std::chrono::milliseconds limit = std::chrono::seconds(30),
                                             std::size_t skip = 0) const {
        if (auto told = awaitToldStarting(start, limit, skip)) return std::move(told->sentence);
        return std::nullopt;
    }

private:
    FakeOvraServer& m_server;
    mutable std::mutex m_mutex;
    std::deque<std::vector<std::string>> m_queue;
    std::atomic<bool> m_live{false};
};

} // namespace ovramac::testing
