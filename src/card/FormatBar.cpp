#include "card/FormatBar.h"

#include "card/ActionButton.h"
#include "editor/CardTextView.h"

#include <QHBoxLayout>
#include <QPointer>

namespace pinwick {

FormatBar::FormatBar(CardTextView* editor, QWidget* parent)
    : QWidget(parent)
{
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
        ActionButton::withSymbol(u"bold"_qs, tr("Bold (Ctrl+B)"), style(Style::bold), this),
        ActionButton::withSymbol(u"italic"_qs, tr("Italic (Ctrl+I)"), style(Style::italic), this),
        ActionButton::withSymbol(u"list.bullet"_qs, tr("Bulleted list"), list(LineKind::bullet()), this),
        ActionButton::withSymbol(u"list.number"_qs, tr("Numbered list"), list(LineKind::numbered()), this),
        ActionButton::withSymbol(u"checklist"_qs, tr("Checklist"), list(LineKind::todo(false)), this),
    };
    auto* row = new QHBoxLayout(this);
    row->setSpacing(14);
    row->setContentsMargins(6, 0, 6, 0);
    for (ActionButton* button : m_buttons)
        row->addWidget(button, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

} // namespace pinwick
