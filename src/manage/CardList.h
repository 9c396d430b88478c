#pragma once

#include "store/Pile.h"

#include <QHash>
#include <QScrollArea>
#include <QSet>

#include <functional>

class QVBoxLayout;

namespace pinwick {

class CardRow;

// The scrolling list of one pile's cards. Rows are kept by card identity and
// the column is rebuilt only when the order or the set of cards changed.
class CardList : public QScrollArea {
    Q_OBJECT
public:
    explicit CardList(QWidget* parent = nullptr);

    // A row was clicked; true when Shift was held.
    std::function<void(const CardID&, bool)> onClick = [](const CardID&, bool) {};
    // A row's arrow was pressed.
    std::function<void(const CardID&)> onToggleOpen = [](const CardID&) {};

    void show(const QList<PileCard>& cards, const QSet<CardID>& ticked, const QSet<CardID>& open);
    using QScrollArea::show;

    // The rows in their order.
    QList<CardRow*> rows() const { return m_order; }
    CardRow* row(const CardID& id) const { return m_rows.value(id); }
    // How many times the column was rebuilt.
    int rebuilds() const { return m_rebuilds; }

private:
    QWidget* m_document;
    QVBoxLayout* m_column;
    QHash<CardID, CardRow*> m_rows;
    QList<CardRow*> m_order;
    int m_rebuilds = 0;
};

} // namespace pinwick
