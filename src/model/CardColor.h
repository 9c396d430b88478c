#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace pinwick {

// The eight card colours, in dealing order. Stored as their raw values.
enum class CardColor { clay, amber, olive, sage, teal, slate, plum, rose };

namespace CardColors {
inline constexpr std::array<CardColor, 8> allCases = {CardColor::clay, CardColor::amber, CardColor::olive,
    CardColor::sage, CardColor::teal, CardColor::slate, CardColor::plum, CardColor::rose};

// "Clay", "Amber", ...
QString rawValue(CardColor color);
// The first case whose raw value equals the name, ignoring letter case.
std::optional<CardColor> named(QStringView name);
} // namespace CardColors

} // namespace pinwick
