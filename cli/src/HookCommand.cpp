#include "ovramac/cli/HookCommand.h"

#include "ovramac/AgentSignalSettings.h"
#include "ovramac/SupportedAgentTool.h"
#include "ovramac/app/AgentSignals.h"
#include "ovramac/cli/HookMessage.h"
#include "ovramac/cli/InstanceClient.h"
#include "ovramac/cli/InstanceLock.h"
#include "ovramac/cli/Program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace ovramac {
namespace {

// Standard input up to the end, or nothing when it holds more than a hook's event.
std::optional<std::string> readInput() {
    std::string input;
    char buffer[65536];
    for (;;) {
        const auto got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return input;
        input.append(buffer, static_cast<std::size_t>(got));
        if (input.size() > HookMessage::payloadLimit) return std::nullopt;
    }
}

} // namespace

int HookCommand::run(const std::vector<std::string>& words, const std::string& home) {
    // Checked before standard input is read: run by hand in a terminal, it waits for nothing.
    const char* token = std::getenv(std::string(AgentSignalSettings::tokenVariable).c_str());
    if (!token || !*token || words.size() < 2 || words.size() > 3) return 0;
    const auto tool = SupportedAgentTool::fromRawValue(words[0]);
    if (!tool) return 0;
    // Codex hands its notify program the event as an argument, and its standard input is the agent's.
    auto payload = words.size() == 3 ? std::optional(words[2]) : readInput();
    if (!payload || payload->size() > HookMessage::payloadLimit) return 0;
    const HookMessage message{words[0], words[1], token, std::move(*payload)};
    const InstanceLock lock(Program::ovraFolder(home));
    const auto answer = InstanceClient::ask(lock.socketPath(), message.arguments(),
                                            AgentSignals::hookWaitSeconds(*tool, words[1]) * 1000);
    if (answer && answer->exitCode == 0 && !answer->out.empty()) {
        std::fputs(answer->out.c_str(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace ovramac
