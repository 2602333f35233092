#pragma once

#include "ovramac/platform/ProcessRunner.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace ovramac::testing {

// Records what would have been started and answers as told; starts nothing. Launches and looks
// start children from threads of their own: each record is taken under a lock.
class RecordingProcessRunner final : public ProcessRunner {
public:
    // An owned child that runs until it is terminated or `running` is cleared.
    class FakeChild final : public ChildProcess {
    public:
        explicit FakeChild(std::shared_ptr<bool> running) : m_running(std::move(running)) {}
        bool isRunning() override { return *m_running; }
        void terminate() override { *m_running = false; }

    private:
        std::shared_ptr<bool> m_running;
    };

    bool startSucceeds = true;
    // What a start that fails says.
    std::string startError = "Resource temporarily unavailable";
    // Starting a detached child throws, as a runner out of threads or memory once did.
    bool startThrows = false;
    // What the process listing prints; nothing means the listing could not start.
    std::optional<std::string> output = std::string();
    std::vector<ProgramLine> started;
    std::vector<ProgramLine> detached;
    std::vector<std::chrono::steady_clock::time_point> detachedAt;
    std::vector<std::chrono::milliseconds> settles;
    // One flag per owned child, true while it "runs".
    std::vector<std::shared_ptr<bool>> owned;

    StartResult startDetached(const ProgramLine& line) override {
        const std::lock_guard lock(m_mutex);
        started.push_back(line);
        if (startThrows)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        if (!startSucceeds) return {false, startError};
        detached.push_back(line);
        detachedAt.push_back(std::chrono::steady_clock::now());
        return {true, {}};
    }
    // Started to settle: recorded as a detached start, and how long it was given.
    StartResult startSettled(const ProgramLine& line, std::chrono::milliseconds settle) override {
        settles.push_back(settle);
        return startDetached(line);
    }
    std::optional<std::string> readOutput(const ProgramLine& line) override {
        const std::lock_guard lock(m_mutex);
        started.push_back(line);
        return output;
    }
    std::unique_ptr<ChildProcess> startOwned(const ProgramLine& line, StandardInput,
                                             StandardError = StandardError::inherited) override {
        const std::lock_guard lock(m_mutex);
        started.push_back(line);
        if (!startSucceeds) return nullptr;
        owned.push_back(std::make_shared<bool>(true));
        return std::make_unique<FakeChild>(owned.back());
    }

    // Owned children that still run.
    int running() const {
        int n = 0;
        for (const auto& flag : owned)
            n += *flag;
        return n;
    }

private:
    std::mutex m_mutex;
};

} // namespace ovramac::testing
