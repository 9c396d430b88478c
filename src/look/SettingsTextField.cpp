/*
 * Paints a line edit in layers: canvas and well first, then the text by QLineEdit, then the edge
 * with its focus state on top. The transparent base colour from the constructor keeps the text
 * layer from covering the well.
 */
#include "look/SettingsTextField.h"

#include "ink/Palette.h"
#include "look/SettingsEditorWell.h"
#include "look/SettingsFocusRing.h"
#include "look/SettingsStyle.h"

#include <QPainter>

namespace pinwick {

using SettingsStyle::inset;

SettingsTextField::SettingsTextField(const QString& text, QWidget* parent)
    : QLineEdit(text, parent)
{
    setFrame(false);
    setFont(SettingsStyle::font(SettingsStyle::TextRole::body));
    // Counted from the widget's edge: 4 to the well and 6 inside it.
    setTextMargins(inset + 6, 0, inset + 6, 0);
    QPalette palette = this->palette();
    // The well is painted here; the line edit paints only its text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Palette::Settings::ink());
    palette.setColor(QPalette::Highlight, Palette::Settings::inverse());
    palette.setColor(QPalette::HighlightedText, Palette::Settings::inkInverse());
    setPalette(palette);
}

void SettingsTextField::paintEvent(QPaintEvent* event)
{
    {
        // This painter has to end before QLineEdit opens its own on the same widget, hence the
        // block.
        QPainter painter(this);
        painter.fillRect(rect(), Palette::Settings::canvas());
        painter.fillRect(rect().adjusted(inset, 0, -inset, 0), Palette::Settings::surface());
    }
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    drawWellEdge(painter, rect().adjusted(inset, 0, -inset, 0), false, SettingsFocusRing::shows(this));
}

} // namespace pinwick
