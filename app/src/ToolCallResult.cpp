/*
 * Builds a tool call's outcome as an answer, a failure or an HTTP refusal, each setting its own
 * fields and leaving the others as constructed.
 */
#include "ovramac/app/ToolCallResult.h"

namespace ovramac {

ToolCallResult ToolCallResult::answer(nlohmann::json content) {
    ToolCallResult result;
    result.content = std::move(content);
    return result;
}

ToolCallResult ToolCallResult::failed(Failure failure, std::string reason) {
    ToolCallResult result;
    result.failure = failure;
    result.reason = std::move(reason);
    return result;
}

// Keeps the status as a number, such as 403, without reason text.
ToolCallResult ToolCallResult::refusedWith(int httpStatus) {
    ToolCallResult result;
    result.failure = Failure::httpStatus;
    result.httpStatus = httpStatus;
    return result;
}

} // namespace ovramac
