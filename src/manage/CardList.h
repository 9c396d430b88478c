#pragma once

#include "store/Pile.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>

namespace pinwick {

class CardRow;

// The scrolling list of one pile's cards. Rows are made only for the cards on
// screen, as they scroll in, and kept by card identity while they stay there;
// a row that scrolls out is hidden and serves the next card that scrolls in.
// Rows not yet measured count as one line high until they are.
class CardList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CardList(QWidget* parent = nullptr);

    // A row was clicked; true when Shift was held.
    std::function<void(const CardID&, bool)> onClick = [](const CardID&, bool) {};
    // A row's arrow was pressed.
    std::function<void(const CardID&)> onToggleOpen = [](const CardID&) {};

    void show(const QList<PileCard>& cards, const QSet<CardID>& ticked, const QSet<CardID>& open);
    using QAbstractScrollArea::show;

    qsizetype count() const { return m_cards.size(); }
    // The rows on screen, in their order.
    QList<CardRow*> rows() const { return m_order; }
    // The row of a card on screen; none for a card scrolled out of view.
    CardRow* row(const CardID& id) const { return m_rows.value(id); }
    // Every row made and kept, on screen or waiting to be reused.
    qsizetype rowsMade() const { return m_order.size() + m_spare.size(); }
    // How many times the order or the set of cards changed.
    int rebuilds() const { return m_rebuilds; }
    // Scrolls as little as needed to bring the card's row into view.
    void scrollTo(const CardID& id);
    // The card that the keyboard is on in the list: Up and Down move it, Space ticks it as a click
    // does. The first card until a key or a click chooses another.
    std::optional<CardID> current() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;

private:
    // The height of the card at this index: measured, or one line until it is.
    int heightAt(qsizetype index) const;
    void updateTops();
    // Makes, places and drops rows for what the viewport shows now.
    void placeRows();
    CardRow* takeRow();

    QList<PileCard> m_cards;
    QSet<CardID> m_ticked;
    QSet<CardID> m_open;
    QHash<CardID, qsizetype> m_index;
    // Heights measured at m_measuredWidth, by card.
    QHash<CardID, int> m_heights;
    int m_measuredWidth = -1;
    int m_lineHeight = 0;
    // The top of every row and the end of the last one, in list coordinates.
    QList<int> m_tops;
    bool m_topsStale = true;

    QHash<CardID, CardRow*> m_rows;
    QList<CardRow*> m_order;
    QList<CardRow*> m_spare;
    bool m_placing = false;
    std::optional<CardID> m_current;
    int m_rebuilds = 0;
};

} // namespace pinwick
