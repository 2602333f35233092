#pragma once

#include "ovramac/platform/posix/PsProcessListing.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace ovramac::testing {

// The processes as a test sets them: `names` as ps would print them, or, once `listed` is set,
// these processes with their working directories; with neither, the ps listing of `processes`.
// Counts the looks of each kind. Looked at from the app's own thread while a test sets it.
class ScriptedProcessListing final : public ProcessListing {
public:
    // A value the test sets on its thread and a look reads on another.
    template <class T> class Shared {
    public:
        Shared() = default;
        explicit Shared(T value) : m_value(std::move(value)) {}
        // Takes what the value itself takes, a braced list of its contents too.
        template <class U = typename T::value_type> Shared& operator=(U&& value) {
            const std::lock_guard lock(m_mutex);
            m_value = std::forward<U>(value);
            return *this;
        }
        T get() const {
            const std::lock_guard lock(m_mutex);
            return m_value;
        }

    private:
        mutable std::mutex m_mutex;
        T m_value{};
    };

    explicit ScriptedProcessListing(ProcessRunner& processes) : m_ps(processes) {}

    Shared<std::optional<std::string>> names{std::string()};
    Shared<std::optional<std::vector<ListedProcess>>> listed;
    std::atomic<int> nameLooks = 0;
    std::atomic<int> processLooks = 0;

    std::optional<std::string> commandNames() override {
        ++nameLooks;
        const auto processes = listed.get();
        if (!processes) return namesOrPs();
        std::string text;
        for (const auto& process : *processes)
            text += process.commandName + "\n";
        return text;
    }
    std::optional<std::vector<ListedProcess>>
    processes(const std::function<bool(std::string_view)>& wantsDirectory) override {
        ++processLooks;
        if (auto processes = listed.get()) return processes;
        if (!names.get()) return m_ps.processes(wantsDirectory);
        return ProcessListing::processes(wantsDirectory);
    }

private:
    std::optional<std::string> namesOrPs() {
        if (auto text = names.get()) return text;
        return m_ps.commandNames();
    }

    PsProcessListing m_ps;
};

} // namespace ovramac::testing
