#pragma once

#include "model/Note.h"

#include <QFont>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

namespace pinwick {

// Fonts, colours and paragraph metrics of card text at one text size. Every
// length is designed at a 13-pixel body font and scaled as S(k).
class EditorStyle {
public:
    // The body font's pixel size: 13, 15 or 17 for small, standard and large.
    explicit EditorStyle(int bodySize = 15);
    static EditorStyle small() { return EditorStyle(13); }
    static EditorStyle standard() { return EditorStyle(15); }
    static EditorStyle large() { return EditorStyle(17); }

    int bodySize() const { return m_bodySize; }
    int titleSize() const { return m_bodySize + 2; }
    // round(k × body / 13), halves away from zero.
    int scaled(int k) const;

    // The body font of a run style, and the bold title font.
    QFont font(Style style) const;
    QFont titleFont() const;

    QTextCharFormat headerCharFormat() const;
    // The room under the title holds the checkbox progress row when it shows.
    QTextBlockFormat headerBlockFormat(bool showsProgress) const;
    // Look only: the private line and style properties are added by EditorText.
    QTextCharFormat bodyCharFormat(LineShape shape, Style style) const;
    QTextBlockFormat bodyBlockFormat(LineShape shape) const;

    // The list marker of a bullet at each level.
    static QString bullet(Level level);

    friend bool operator==(const EditorStyle&, const EditorStyle&) = default;

private:
    int m_bodySize;
};

} // namespace pinwick
