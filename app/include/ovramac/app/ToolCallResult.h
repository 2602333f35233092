#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ovramac {

// What one call to the Ovra server gave: the reply's "structuredContent" object, or why there is
// none, in the words of whatever said no.
struct ToolCallResult {
    enum class Failure {
        none,
        // The server answered with a status other than 200.
        httpStatus,
        // The TLS handshake failed: the server's certificate is not trusted.
        untrusted,
        // An https address whose server answered the handshake in plain http.
        plainHttp,
        // No answer: nobody listens, the host is unknown, the connection broke, or the whole
        // answer did not come within the bound.
        unreachable,
        // Given up on by the caller (switched off, shutting down): no fault of the server's.
        cancelled,
        // An answer came, but too large or not a tool reply.
        unusableReply,
    };

    std::optional<nlohmann::json> content;
    Failure failure = Failure::none;
    int httpStatus = 0;
    // Qt's or the system's words for an untrusted certificate or a missing answer.
    std::string reason;

    static ToolCallResult answer(nlohmann::json content);
    static ToolCallResult failed(Failure failure, std::string reason = {});
    static ToolCallResult refusedWith(int httpStatus);

    bool answered() const { return failure == Failure::none; }
};

} // namespace ovramac
