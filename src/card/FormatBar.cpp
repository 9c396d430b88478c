/*
 * Builds a left-aligned row of buttons that each toggle a style or a line kind in the given
 * editor. The buttons keep no state of the text here; a click goes straight to the editor.
 */
#include "card/FormatBar.h"

#include "card/ActionButton.h"
#include "editor/CardTextView.h"

#include <QHBoxLayout>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace pinwick {

FormatBar::FormatBar(CardTextView* editor, QWidget* parent)
    : QWidget(parent)
{
    // Each click handler copies this guarded pointer, so a button that outlives the editor does
    // nothing when clicked.
    const QPointer<CardTextView> text = editor;
    auto style = [text](Style s) {
        return [text, s] {
            if (text)
                text->toggle(s);
        };
    };
    auto list = [text](LineKind kind) {
        return [text, kind] {
            if (text)
                text->toggleLineKind(kind);
        };
    };
    m_buttons = {
        ActionButton::withSymbol(u"bold"_s, tr("Bold (Ctrl+B)"), style(Style::bold), this),
        ActionButton::withSymbol(u"italic"_s, tr("Italic (Ctrl+I)"), style(Style::italic), this),
        ActionButton::withSymbol(u"list.bullet"_s, tr("Bulleted list"), list(LineKind::bullet()), this),
        ActionButton::withSymbol(u"list.number"_s, tr("Numbered list"), list(LineKind::numbered()), this),
        ActionButton::withSymbol(u"checklist"_s, tr("Checklist"), list(LineKind::todo(false)), this),
    };
    auto* row = new QHBoxLayout(this);
    row->setSpacing(14);
    row->setContentsMargins(6, 0, 6, 0);
    for (ActionButton* button : m_buttons)
        row->addWidget(button, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the buttons together at the left.
    row->addStretch(1);
}

} // namespace pinwick
