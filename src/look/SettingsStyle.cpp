/*
 * Turns the roles and tones of the settings look into fonts, line heights, colours and palettes.
 * Nothing is cached: each call builds its result anew, and color() reads the contrast setting
 * every time, so a widget picks up a change when it asks again. The one thing stored is a widget's
 * vertical inset, kept as a property on the widget itself.
 */
#include "look/SettingsStyle.h"

#include "ink/Palette.h"
#include "look/ContrastSetting.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QVariant>

namespace pinwick {

namespace {

// Shared by the getter and the setter below, which find the value by this name alone.
const char* const insetProperty = "pinwickVerticalInset";

// Starts from the application font to keep the user's family. The size is in pixels, so the text
// fits the fixed line heights whatever point size the desktop sets; slant and underline are
// cleared in case that font has them.
QFont systemFont(int pixels, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

} // namespace

QFont SettingsStyle::font(TextRole role)
{
    switch (role) {
    case TextRole::title:
        return systemFont(24, QFont::DemiBold);
    case TextRole::display: {
        // fontconfig answers "serif" with the plain font when no serif face is installed.
        QFont font = systemFont(24, QFont::Normal);
        // Replaces the family taken from the application font; the style hint guides the match if
        // that name finds nothing.
        font.setFamilies({QStringLiteral("serif")});
        font.setStyleHint(QFont::Serif);
        return font;
    }
    case TextRole::lead:
        return systemFont(16, QFont::Normal);
    case TextRole::heading:
        return systemFont(16, QFont::DemiBold);
    case TextRole::label:
        return systemFont(14, QFont::Medium);
    case TextRole::term:
        return systemFont(14, QFont::DemiBold);
    case TextRole::body:
        return systemFont(14, QFont::Normal);
    case TextRole::caption:
        return systemFont(12, QFont::Normal);
    case TextRole::mono: {
        // The desktop's own fixed-width font, since the application font is usually proportional.
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        font.setWeight(QFont::Normal);
        return font;
    }
    }
    // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
    // about a role added later.
    return systemFont(14, QFont::Normal);
}

// Goes with the pixel sizes in font(): 24 gets 32, 16 gets 24, 14 gets 20 and 12 gets 16. Change
// the two together, or lines get cramped or loose.
int SettingsStyle::lineHeight(TextRole role)
{
    switch (role) {
    case TextRole::title:
    case TextRole::display:
        return 32;
    case TextRole::lead:
    case TextRole::heading:
        return 24;
    case TextRole::label:
    case TextRole::term:
    case TextRole::body:
        return 20;
    case TextRole::caption:
    case TextRole::mono:
        return 16;
    }
    return 20;
}

// With increased contrast the muted tones become equal to the full ones, so muted text then
// differs from the rest by font alone. A colour kept from before a change of the setting is out of
// date.
QColor SettingsStyle::color(Tone tone)
{
    const bool contrast = ContrastSetting::instance().isIncreased();
    switch (tone) {
    case Tone::ink:
        return Palette::Settings::ink();
    case Tone::muted:
        return contrast ? Palette::Settings::ink() : QColor(86, 98, 94);
    case Tone::inverse:
        return Palette::Settings::inkInverse();
    case Tone::inverseMuted:
        return contrast ? Palette::Settings::inkInverse() : QColor(181, 196, 189);
    }
    return Palette::Settings::ink();
}

void SettingsStyle::styleEditing(QPlainTextEdit* editor)
{
    QPalette palette = editor->palette();
    // Both groups are set so that a selection looks the same while the window is inactive.
    // Disabled keeps the colours the editor already had.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, Palette::Settings::inverse());
        palette.setColor(group, QPalette::HighlightedText, Palette::Settings::inkInverse());
        palette.setColor(group, QPalette::Text, Palette::Settings::ink());
    }
    editor->setPalette(palette);
}

// A null widget and one without an inset both give 0.
int SettingsStyle::verticalInset(const QWidget* widget)
{
    const QVariant value = widget ? widget->property(insetProperty) : QVariant();
    return value.isValid() ? value.toInt() : 0;
}

// The widget must not be null here, unlike in the getter. Setting the property does not by itself
// lay out or repaint the widget.
void SettingsStyle::setVerticalInset(QWidget* widget, int inset)
{
    widget->setProperty(insetProperty, inset);
}

QPalette SettingsStyle::palette()
{
    const QColor canvas = Palette::Settings::canvas();
    const QColor ink = Palette::Settings::ink();
    QPalette palette(ink, canvas);
    palette.setColor(QPalette::Window, canvas);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, Palette::Settings::surface());
    palette.setColor(QPalette::AlternateBase, Palette::Settings::wash());
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Button, canvas);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::BrightText, Palette::Settings::inkInverse());
    palette.setColor(QPalette::Highlight, Palette::Settings::inverse());
    palette.setColor(QPalette::HighlightedText, Palette::Settings::inkInverse());
    palette.setColor(QPalette::ToolTipBase, Palette::Settings::surface());
    palette.setColor(QPalette::ToolTipText, ink);
    // The grey that color() gives for Tone::muted at normal contrast, fixed here.
    palette.setColor(QPalette::PlaceholderText, QColor(86, 98, 94));
    palette.setColor(QPalette::Light, Palette::Settings::surface());
    palette.setColor(QPalette::Midlight, Palette::Settings::wash());
    palette.setColor(QPalette::Mid, Palette::Settings::inkDisabled());
    // The same grey as the plain edge in drawWellEdge().
    palette.setColor(QPalette::Dark, QColor(127, 138, 133));
    palette.setColor(QPalette::Shadow, ink);
    palette.setColor(QPalette::Link, ink);
    palette.setColor(QPalette::LinkVisited, ink);
    // Has to come last: setColor() without a group writes all groups, so the calls above would
    // overwrite these disabled colours.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, Palette::Settings::inkDisabled());
    return palette;
}

} // namespace pinwick
