#pragma once

#include "ovramac/app/CancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace ovramac {

// One JSON-RPC "tools/call" to the Ovra server.
struct ToolCall {
    // POSTs the call to exactly `url` and gives the reply's "structuredContent" object, or nothing
    // on any failure: transport error, timeout, cancellation, a status other than 200, a body
    // over 4 MiB or without the expected members. `timeout` bounds the whole exchange, not just
    // idle gaps.
    static QCoro::Task<std::optional<nlohmann::json>>
    send(QNetworkAccessManager& network, QUrl url, std::string key, std::string name,
         nlohmann::json arguments, std::chrono::milliseconds timeout, CancelToken cancel);

    // The compact request body.
    static QByteArray body(const std::string& name, const nlohmann::json& arguments);
};

} // namespace ovramac
