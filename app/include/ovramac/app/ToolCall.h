#pragma once

#include "ovramac/app/CancelToken.h"
#include "ovramac/app/ToolCallResult.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace ovramac {

class HttpClient;

// One JSON-RPC "tools/call" to the Ovra server.
struct ToolCall {
    // The server's answers are a few hundred bytes; a body past this is no answer of its, and is
    // not worth holding in memory to find that out.
    static constexpr qint64 maximumReplyBytes = 4 << 20;

    // POSTs the call to exactly `url` and gives the reply's "structuredContent" object, or why
    // there is none: a status other than 200, a certificate not trusted, no whole answer (a
    // transport error, the timeout), cancellation, a body over `maximumReplyBytes` or without the
    // expected members. `timeout` bounds the whole exchange, not just idle gaps.
    static QCoro::Task<ToolCallResult> send(std::shared_ptr<HttpClient> http, QUrl url, std::string key,
                                            std::string name, nlohmann::json arguments,
                                            std::chrono::milliseconds timeout, CancelToken cancel);

    // The compact request body.
    static QByteArray body(const std::string& name, const nlohmann::json& arguments);
};

} // namespace ovramac
