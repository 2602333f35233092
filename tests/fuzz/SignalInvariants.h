#pragma once

// What every reading of a hook's input keeps to, whatever the agent handed over: no crash, and
// a signal whose texts are one bounded line of well-formed UTF-8 without control characters.

#include "ovramac/AgentSignalParser.h"
#include "ovramac/UnicodeText.h"

#include <cstdlib>
#include <string_view>
#include <variant>

namespace ovramac {

inline void requireSpeakable(std::string_view text, std::size_t characters) {
    if (!UnicodeText::isValidUtf8(text) || UnicodeText::characterCount(text) > characters) std::abort();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) std::abort();
    }
    if (UnicodeText::trimmed(text).size() != text.size()) std::abort();
}

inline void requireSignalInvariants(const AgentSignalParser::Result& result, SupportedAgentTool tool) {
    const auto* signal = std::get_if<AgentSignal>(&result);
    if (!signal) return;
    if (signal->tool != tool) std::abort();
    requireSpeakable(signal->text, AgentSignal::spokenCharacters);
    requireSpeakable(signal->toolName, AgentSignal::spokenCharacters);
    requireSpeakable(signal->sessionId, 100);
    requireSpeakable(signal->requestId, 100);
    // Only a request can be answered, and a subject is only ever a request's.
    if (signal->answerable && signal->kind != AgentSignal::Kind::asksPermission) std::abort();
    if (signal->subject != AgentSignal::Subject::none && signal->text.empty()) std::abort();
}

} // namespace ovramac
