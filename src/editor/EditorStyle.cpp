/*
 * Turns one body pixel size into the fonts, colours and margins of card text. The format builders
 * take margins from scaled() and fonts from font() or titleFont(), so that size drives them all.
 * Each call builds a fresh format and keeps no state.
 */
#include "editor/EditorStyle.h"

#include "ink/Palette.h"

#include <QFontDatabase>

#include <algorithm>

namespace pinwick {

EditorStyle::EditorStyle(int bodySize)
    : m_bodySize(bodySize)
{ }

int EditorStyle::scaled(int k) const
{
    const int twice = 2 * k * m_bodySize;
    // Adding half the divisor rounds to nearest: at body 15, k = 6 gives (180 + 13) / 26 = 7.
    // Integer division truncates towards zero, so negatives are negated first to round
    // symmetrically.
    return twice >= 0 ? (twice + 13) / 26 : -((-twice + 13) / 26);
}

QFont EditorStyle::font(Style style) const
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(m_bodySize);
    f.setBold(style.contains(Style::bold));
    f.setItalic(style.contains(Style::italic));
    return f;
}

QFont EditorStyle::titleFont() const
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(titleSize());
    f.setBold(true);
    return f;
}

QTextCharFormat EditorStyle::headerCharFormat() const
{
    QTextCharFormat format;
    format.setFont(titleFont(), QTextCharFormat::FontPropertiesAll);
    format.setForeground(Palette::ink());
    return format;
}

QTextBlockFormat EditorStyle::headerBlockFormat(bool showsProgress) const
{
    QTextBlockFormat format;
    format.setBottomMargin(scaled(showsProgress ? 26 : 6));
    return format;
}

QTextCharFormat EditorStyle::bodyCharFormat(LineShape shape, Style style) const
{
    QTextCharFormat format;
    format.setFont(font(style), QTextCharFormat::FontPropertiesAll);
    // Only a ticked to-do is softened; done() is asked only once the kind is known to be a to-do.
    const bool soft = shape.kind.isTodo() && shape.kind.done();
    format.setForeground(soft ? Palette::inkSoft() : Palette::ink());
    return format;
}

QTextBlockFormat EditorStyle::bodyBlockFormat(LineShape shape) const
{
    QTextBlockFormat format;
    format.setBottomMargin(scaled(shape.kind.isTodo() ? 6 : 3));
    if (shape.kind.isList()) {
        const int level = std::clamp(shape.level.rawValue, 0, 2);
        // Multiplying after rounding keeps the steps equal: 23, 46 and 69 pixels at body 15.
        format.setLeftMargin((level + 1) * scaled(20));
        format.setTextIndent(0);
    }
    return format;
}

QString EditorStyle::bullet(Level level)
{
    switch (std::clamp(level.rawValue, 0, 2)) {
    case 0:
        return QStringLiteral("\u2022");
    case 1:
        return QStringLiteral("\u25E6");
    default:
        return QStringLiteral("\u25AA");
    }
}

} // namespace pinwick
