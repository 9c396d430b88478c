#pragma once

#include <QList>
#include <QWidget>

namespace pinwick {

class ActionButton;
class CardTextView;

// The five format buttons along the bottom of a card's text area, shown while
// the card is edited: bold, italic, bulleted list, numbered list, checklist.
class FormatBar : public QWidget {
    Q_OBJECT

public:
    explicit FormatBar(CardTextView* editor, QWidget* parent = nullptr);

    static constexpr int height = 24;

    const QList<ActionButton*>& buttons() const { return m_buttons; }

private:
    QList<ActionButton*> m_buttons;
};

} // namespace pinwick
