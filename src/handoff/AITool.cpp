/*
 * Builds the text that registers the helper command with one AI tool. The arguments are first
 * written as a list of JSON strings, which then goes into a TOML table or a JSON object; the
 * command-line form uses the command's own shell line instead.
 */
#include "handoff/AITool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace pinwick {

QString AITools::jsonString(const QString& text)
{
    // Qt writes only arrays and objects: write a one-element array and take the element.
    const QByteArray array = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    // Even an empty text gives the four bytes [""], so a shorter result means the writing failed.
    if (array.size() < 4 || !array.startsWith("[\"") || !array.endsWith("\"]"))
        return QStringLiteral("\"\"");
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString AITools::setup(AITool tool, const HelperCommand& command)
{
    QStringList arguments;
    for (const QString& argument : command.arguments)
        arguments.append(jsonString(argument));
    const QString argumentList = QLatin1Char('[') + arguments.join(QStringLiteral(", ")) + QLatin1Char(']');

    switch (tool) {
    case AITool::claudeCode:
        return QStringLiteral("claude mcp add --transport stdio --scope user pinwick -- ")
            + command.shellLine();
    case AITool::codex: {
        // TOML basic strings escape quotes and backslashes as JSON does, so jsonString serves here
        // too.
        QStringList lines {QStringLiteral("[mcp_servers.pinwick]"),
            QStringLiteral("command = ") + jsonString(command.executable)};
        if (!command.arguments.isEmpty())
            lines.append(QStringLiteral("args = ") + argumentList);
        return lines.join(QLatin1Char('\n'));
    }
    case AITool::claudeDesktop: {
        // Joining the entries with commas leaves no stray comma when there are no arguments.
        QStringList entries {QStringLiteral("      \"command\": ") + jsonString(command.executable)};
        if (!command.arguments.isEmpty())
            entries.append(QStringLiteral("      \"args\": ") + argumentList);
        return QStringLiteral("{\n  \"mcpServers\": {\n    \"pinwick\": {\n")
            + entries.join(QStringLiteral(",\n")) + QStringLiteral("\n    }\n  }\n}");
    }
    }
    return QString();
}

} // namespace pinwick
