/*
 * GoogleTest finds these PrintTo overloads by argument-dependent lookup, so they must stay in the
 * same namespace as the types they print.
 */
#pragma once

#include "ovramac/ApprovedProject.h"
#include "ovramac/SupportedAgentTool.h"

#include <ostream>

namespace ovramac {

// Readable values in failure messages.
inline void PrintTo(const SupportedAgentTool& tool, std::ostream* out) {
    *out << tool.id();
}

inline void PrintTo(const ApprovedProject& p, std::ostream* out) {
    *out << "{" << p.id << ", " << p.name << ", " << p.path << ", " << p.defaultTool << "}";
}

} // namespace ovramac
