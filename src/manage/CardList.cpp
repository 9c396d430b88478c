#include "manage/CardList.h"

#include "manage/CardRow.h"

#include <QVBoxLayout>

namespace pinwick {

CardList::CardList(QWidget* parent)
    : QScrollArea(parent)
    , m_document(new QWidget)
    , m_column(new QVBoxLayout(m_document))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_document->setAutoFillBackground(false);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addStretch(1);
    setWidget(m_document);
    setFocusPolicy(Qt::NoFocus);
}

void CardList::show(const QList<PileCard>& cards, const QSet<CardID>& ticked, const QSet<CardID>& open)
{
    QHash<CardID, CardRow*> rows;
    QList<CardRow*> order;
    for (const PileCard& card : cards) {
        CardRow* row = m_rows.value(card.id);
        if (!row) {
            row = new CardRow([this](const CardID& id, bool extending) { onClick(id, extending); },
                [this](const CardID& id) { onToggleOpen(id); });
        }
        row->show(card, ticked.contains(card.id), open.contains(card.id));
        rows.insert(card.id, row);
        order << row;
    }
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (!rows.contains(it.key())) {
            m_column->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    m_rows = rows;
    if (order == m_order)
        return;
    ++m_rebuilds;
    for (CardRow* row : std::as_const(order))
        m_column->removeWidget(row);
    for (qsizetype i = 0; i < order.size(); ++i) {
        m_column->insertWidget(int(i), order[i]);
        order[i]->setVisible(true);
    }
    m_order = order;
}

} // namespace pinwick
