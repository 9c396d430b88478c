#pragma once

#include "handoff/HelperCommand.h"

#include <QString>

#include <array>

namespace pinwick {

// The AI tools the settings offer a setup text for, in the order they are listed.
enum class AITool { claudeCode, codex, claudeDesktop };

namespace AITools {
inline constexpr std::array<AITool, 3> allCases = {AITool::claudeCode, AITool::codex, AITool::claudeDesktop};

// What the user pastes into the tool's configuration so that it starts pinwick-mcp.
QString setup(AITool tool, const HelperCommand& command);
// The text as one JSON string, "/" left alone; "\"\"" when it cannot be written.
QString jsonString(const QString& text);
} // namespace AITools

} // namespace pinwick
