/*
 * Turns a list of tools into one line of text, converting each name from UTF-8; an empty list
 * gives an empty string.
 */
#include "ToolNames.h"

#include <QStringList>

namespace ovramac {

QString ToolNames::joined(const std::vector<SupportedAgentTool>& tools) {
    QStringList list;
    for (const auto tool : tools)
        list << QString::fromUtf8(tool.displayName().data(),
                                  static_cast<qsizetype>(tool.displayName().size()));
    return list.join(QStringLiteral(", "));
}

} // namespace ovramac
