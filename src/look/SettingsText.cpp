/*
 * Renders plain text as escaped rich text that carries the line height, colour and underline of
 * its role and tone. The setters for role, tone and underline store their value and end in
 * setText, which rebuilds font and markup from the stored state. The size hints measure the plain
 * text in that font.
 */
#include "look/SettingsText.h"

#include <QLayout>

namespace pinwick {

using SettingsStyle::inset;

SettingsText::SettingsText(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setContentsMargins(inset, 0, inset, 0);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(QString());
}

SettingsText::SettingsText(SettingsStyle::TextRole role, SettingsStyle::Tone tone, int maxWidth,
    const QString& text, QWidget* parent)
    : SettingsText(parent)
{
    // Stored directly, since the setters would each render the still empty text.
    role_ = role;
    tone_ = tone;
    setTextWidth(maxWidth);
    setText(text);
}

void SettingsText::setRole(SettingsStyle::TextRole role)
{
    role_ = role;
    rerender();
}

void SettingsText::setTone(SettingsStyle::Tone tone)
{
    tone_ = tone;
    rerender();
}

void SettingsText::setUnderline(bool underline)
{
    underline_ = underline;
    rerender();
}

void SettingsText::setTextWidth(int width)
{
    // A text width of 280 lets the label grow to 280 + 2 * 4 = 288.
    setMaximumWidth(width + 2 * inset);
}

QSize SettingsText::sizeHint() const
{
    if (!wordWrap())
        return QLabel::sizeHint();
    const QFontMetrics metrics(font());
    int natural = 0;
    // The widest line counts: 100 wide asks for 100 + 2 + 8 = 110, unless the maximum is less.
    for (const QString& line : plain_.split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(line) + 2);
    const QMargins margins = contentsMargins();
    const int width = std::min(natural + margins.left() + margins.right(), maximumWidth());
    return {width, heightForWidth(width)};
}

QSize SettingsText::minimumSizeHint() const
{
    return wordWrap() ? sizeHint() : QLabel::minimumSizeHint();
}

void SettingsText::setText(const QString& text)
{
    plain_ = text;
    setFont(SettingsStyle::font(role_));
    // Rich text only to carry the role's line height; the text itself is always escaped.
    QString escaped = text.toHtmlEscaped();
    // After the escaping, which would otherwise turn the tags into visible text.
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // The text goes in last, so that a %1 inside it is not taken for a marker.
    const QString html = QStringLiteral("<div style=\"line-height:%1px; color:%2;%3\">%4</div>")
                             .arg(SettingsStyle::lineHeight(role_))
                             .arg(SettingsStyle::color(tone_).name())
                             .arg(underline_ ? QStringLiteral(" text-decoration:underline;") : QString())
                             .arg(escaped);
    QLabel::setText(html);
    updateGeometry();
    // Qt skips this for widgets not shown yet; their layouts would keep the old height.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        up->updateGeometry();
        if (QLayout* layout = up->layout())
            layout->invalidate();
    }
    // This replaces any accessible name set before the text.
    setAccessibleName(text);
}

} // namespace pinwick
