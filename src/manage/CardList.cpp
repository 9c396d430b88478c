/*
 * Shows a long list of cards with a few reused row widgets. New cards, scrolling, resizing and
 * focus changes all lead to placeRows, which finds the first visible card from the running tops,
 * fills the viewport with rows and measures them as it goes. Measured heights flow back into the
 * tops and the scroll range, so the list's length grows more exact as it is scrolled. Rows,
 * heights and positions are keyed by card identity, so the cards of one list need distinct ids.
 */
#include "manage/CardList.h"

#include "ink/OverlayScroller.h"
#include "look/SettingsFocusRing.h"
#include "look/SettingsStyle.h"
#include "manage/CardRow.h"
#include "manage/DisclosureArrow.h"

#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

namespace pinwick {

namespace {

// Rows kept hidden for the next cards that scroll in.
constexpr qsizetype spareRows = 4;

} // namespace

CardList::CardList(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The slim bar over the rows, shown while the list scrolls or the pointer comes in.
    new OverlayScroller(this, OverlayScroller::Shows::whenActive);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // A row with a one-line title; the real height replaces it once the row is made.
    m_lineHeight
        = std::max(CardRow::minimumHeight, 16 + SettingsStyle::lineHeight(SettingsStyle::TextRole::label));
    // With the minimum height of 36, one step is 18, half a row.
    verticalScrollBar()->setSingleStep(m_lineHeight / 2);
}

void CardList::show(const QList<PileCard>& cards, const QSet<CardID>& ticked, const QSet<CardID>& open)
{
    bool reordered = cards.size() != m_cards.size();
    for (qsizetype i = 0; !reordered && i < cards.size(); ++i)
        reordered = cards[i].id != m_cards.at(i).id;

    // Heights stay known for cards shown as before; a changed card or a
    // preview opened or closed is measured again when it shows.
    QHash<CardID, qsizetype> index;
    if (reordered) {
        index.reserve(cards.size());
        for (qsizetype i = 0; i < cards.size(); ++i)
            index.insert(cards[i].id, i);
    } else {
        index = m_index;
    }
    QHash<CardID, int> heights;
    for (auto it = m_heights.cbegin(); it != m_heights.cend(); ++it) {
        const qsizetype now = index.value(it.key(), -1);
        const qsizetype before = m_index.value(it.key(), -1);
        // This compares with the old cards and open set, so the members may be replaced only after
        // the loop.
        if (now < 0 || before < 0 || !(cards[now] == m_cards.at(before))
            || open.contains(it.key()) != m_open.contains(it.key()))
            continue;
        heights.insert(it.key(), it.value());
    }

    m_cards = cards;
    m_ticked = ticked;
    m_open = open;
    m_index = std::move(index);
    m_heights = std::move(heights);
    m_topsStale = true;
    if (reordered)
        ++m_rebuilds;
    placeRows();
}

int CardList::heightAt(qsizetype index) const
{
    return m_heights.value(m_cards[index].id, m_lineHeight);
}

void CardList::updateTops()
{
    // One entry more than there are cards: heights 36 and 52 give 0, 36, 88. An empty list still
    // has the single entry 0, so last() is valid.
    m_tops.resize(m_cards.size() + 1);
    int y = 0;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        m_tops[i] = y;
        y += heightAt(i);
    }
    m_tops[m_cards.size()] = y;
    m_topsStale = false;
}

CardRow* CardList::takeRow()
{
    if (!m_spare.isEmpty())
        return m_spare.takeLast();
    // The callbacks take the id from the row when it is used, because a reused row stands for
    // different cards over time.
    return new CardRow(
        [this](const CardID& id, bool extending) {
            // Set before onClick, which may show new cards and place the rows again.
            m_current = id;
            onClick(id, extending);
        },
        [this](const CardID& id) { onToggleOpen(id); }, viewport());
}

void CardList::placeRows()
{
    // Changing the bar's range or value below comes back here through scrollContentsBy. The nested
    // call does nothing, and the running loop checks the bar's value itself.
    if (m_placing)
        return;
    m_placing = true;
    const int width = viewport()->width();
    const int high = viewport()->height();
    if (width != m_measuredWidth) {
        // Titles wrap differently at another width, so no measured height holds any more.
        m_heights.clear();
        m_measuredWidth = width;
        m_topsStale = true;
    }
    QScrollBar* bar = verticalScrollBar();

    // A row measured taller or shorter than thought moves the end of the
    // list; the rows are placed again when that moves the scroll position.
    for (int pass = 0; pass < 3; ++pass) {
        if (m_topsStale)
            updateTops();
        bar->setPageStep(high);
        bar->setRange(0, std::max(0, m_tops.last() - high));
        // Read after setRange, which may have pulled the value back into a shorter list.
        const int offset = bar->value();

        // The last card whose top is at or above the offset. With tops 0, 36, 88 and end 124,
        // offset 40 finds 88 as the first greater top, so first is 1 and its y is 36 - 40 = -4.
        // Leaving out the end entry keeps first on a card; an empty list gives -1, raised to 0
        // below.
        qsizetype first = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, offset) - m_tops.cbegin() - 1;
        first = std::max<qsizetype>(0, first);
        QHash<CardID, CardRow*> shown;
        QList<CardRow*> order;
        bool remeasured = false;
        int y = m_cards.isEmpty() ? 0 : m_tops[first] - offset;
        for (qsizetype i = first; i < m_cards.size() && y < high; ++i) {
            const PileCard& card = m_cards.at(i);
            // Taken out of m_rows, so that what remains there after the loop has scrolled out of
            // view.
            CardRow* row = m_rows.take(card.id);
            if (!row)
                row = takeRow();
            row->show(card, m_ticked.contains(card.id), m_open.contains(card.id));
            row->setCurrent(SettingsFocusRing::shows(this) && current() == card.id);
            const int h = row->heightFor(width);
            if (m_heights.value(card.id, -1) != h) {
                m_heights.insert(card.id, h);
                remeasured = true;
            }
            row->setGeometry(0, y, width, h);
            row->setVisible(true);
            shown.insert(card.id, row);
            order.append(row);
            // Goes by the measured height, so the viewport is filled without gaps even where the
            // tops were only estimates.
            y += h;
        }
        for (CardRow* row : std::as_const(m_rows)) {
            row->hide();
            // Otherwise the row could come back for another card with its arrow still hovered.
            row->arrow()->setRowHovered(false);
            m_spare.append(row);
        }
        m_rows = std::move(shown);
        m_order = std::move(order);
        if (!remeasured)
            break;
        m_topsStale = true;
        updateTops();
        // At the end of the list it stays at the end, however the rows measured.
        const bool atEnd = offset > 0 && offset == bar->maximum();
        // For example, with a view 300 high and an end of 500, offset 200 is the maximum. If a row
        // turns out 20 taller, the maximum becomes 220, the value follows, and another pass places
        // the rows there.
        bar->setRange(0, std::max(0, m_tops.last() - high));
        if (atEnd)
            bar->setValue(bar->maximum());
        // Only rows from first on were measured, so the top of first has not moved and the
        // placement holds at an unchanged offset.
        if (bar->value() == offset)
            break;
    }
    // Never deleted here: the row may be the one whose click led here.
    while (m_spare.size() > spareRows) {
        CardRow* row = m_spare.takeFirst();
        row->setParent(nullptr);
        row->deleteLater();
    }
    m_placing = false;
}

void CardList::scrollTo(const CardID& id)
{
    const qsizetype i = m_index.value(id, -1);
    if (i < 0)
        return;
    if (m_topsStale)
        updateTops();
    QScrollBar* bar = verticalScrollBar();
    const int high = viewport()->height();
    // A row above the view is aligned to its top, one below it to its bottom: a row from 180 to
    // 216 in a view 200 high scrolls to 16. A row already in view moves nothing.
    if (m_tops[i] < bar->value())
        bar->setValue(m_tops[i]);
    else if (m_tops[i + 1] > bar->value() + high)
        bar->setValue(m_tops[i + 1] - high);
}

std::optional<CardID> CardList::current() const
{
    // A chosen card that has left the list is not forgotten: it is current again if it comes back.
    if (m_current && m_index.contains(*m_current))
        return m_current;
    if (m_cards.isEmpty())
        return std::nullopt;
    return m_cards.first().id;
}

void CardList::keyPressEvent(QKeyEvent* event)
{
    const std::optional<CardID> now = current();
    // Arrow keys may carry the keypad modifier, so it does not count as one here.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (!now || !plain) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const qsizetype at = m_index.value(*now, 0) + (event->key() == Qt::Key_Up ? -1 : 1);
        m_current = m_cards.at(std::clamp<qsizetype>(at, 0, m_cards.size() - 1)).id;
        scrollTo(*m_current);
        // Needed even when scrollTo did not scroll, because the focus ring has to move to the
        // other row.
        placeRows();
        event->accept();
        return;
    }
    case Qt::Key_Space:
        event->accept();
        // Fixes the choice when the current card was only the first by default, so a later
        // reordering does not shift it.
        m_current = now;
        scrollTo(*now);
        onClick(*now, false);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void CardList::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Placing the rows again also decides which one shows the focus ring.
    placeRows();
}

void CardList::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    placeRows();
}

void CardList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeRows();
}

void CardList::scrollContentsBy(int, int)
{
    // The rows are placed from the bar's value, so the distances are not needed and the viewport's
    // contents are not shifted.
    placeRows();
}

QSize CardList::viewportSizeHint() const
{
    return {472, 4 * m_lineHeight};
}

} // namespace pinwick
