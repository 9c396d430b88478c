/*
 * Shows one card as a tick box, a wrapped title, an arrow and an optional preview, and reports
 * clicks without changing its own tick or open state. That state comes in through show, which
 * renders only what differs and then places the parts. Both the height the list asks for and the
 * placement come from measure, which remembers its result for one width until renderPeek drops it.
 * A row can be given another card at any time, so the callbacks read the id at the moment of the
 * click.
 */
#include "manage/CardRow.h"

#include "ink/Palette.h"
#include "look/SettingsText.h"
#include "manage/DisclosureArrow.h"
#include "manage/PeekView.h"
#include "manage/TickBox.h"
#include "text/Text.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

using SettingsStyle::TextRole;
using SettingsStyle::Tone;

constexpr int leading = 16; // before the tick box
constexpr int boxSize = 16;
constexpr int gap = 10; // box to title, title to arrow
constexpr int trailing = 12; // after the arrow
constexpr int arrowSize = 20;
constexpr int top = 8; // above the title, and below the title or the preview
constexpr int peekGap = 2; // title to preview

// White space off both ends; nothing left when it was only white space.
QString trimmedTitle(const QString& header)
{
    return text::trimWhiteSpace(header).toString();
}

} // namespace

CardRow::CardRow(Click onClick, ToggleOpen onToggleOpen, QWidget* parent)
    : QWidget(parent)
    , m_onClick(std::move(onClick))
    , m_onToggleOpen(std::move(onToggleOpen))
    , m_box(new TickBox(this))
    , m_title(new SettingsText(TextRole::label, Tone::ink, 408, QString(), this))
    , m_arrow(new DisclosureArrow(this))
    , m_peek(new PeekView(this))
{
    // Clicks on the title fall through to the row, which handles them in mousePressEvent.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row decides the title's width; the title's height follows it.
    m_title->setMaximumWidth(QWIDGETSIZE_MAX);
    m_peek->hide();
    m_arrow->onPress = [this] {
        // There is no card until the first show.
        if (m_card)
            m_onToggleOpen(m_card->id);
    };
    m_box->setAccessibleName(QString());
    setMinimumHeight(minimumHeight);
    setFocusPolicy(Qt::NoFocus);
}

QString CardRow::shownTitle() const
{
    if (!m_card)
        return {};
    const QString title = trimmedTitle(m_card->note.header);
    return title.isEmpty() ? u"Untitled"_s : title;
}

void CardRow::show(const PileCard& card, bool ticked, bool open)
{
    // Compared before m_card is overwritten, or every card would look unchanged.
    const bool same = m_card && *m_card == card;
    m_card = card;
    if (!same) {
        const bool untitled = trimmedTitle(card.note.header).isEmpty();
        m_title->setRole(untitled ? TextRole::body : TextRole::label);
        m_title->setTone(untitled ? Tone::muted : Tone::ink);
        m_title->setText(shownTitle());
        m_arrow->setText(shownTitle() + u", card text"_s);
        m_arrow->setAccessibleName(shownTitle() + u", card text"_s);
        setAccessibleName(shownTitle());
        // Comes after the title is set, because it also drops the remembered measure, which
        // depends on the title's height.
        renderPeek(open);
    } else if (open != m_open) {
        renderPeek(open);
    }
    // Set before placeParts, since measure counts the preview only when m_open is true.
    m_open = open;
    m_peek->setVisible(open);
    m_arrow->setOpen(open);
    if (ticked != m_ticked) {
        m_ticked = ticked;
        update();
    }
    m_box->setState(ticked ? ManageList::SelectAll::all : ManageList::SelectAll::none);
    setAccessibleDescription(ticked ? u"ticked"_s : u"not ticked"_s);
    // The list may give the row the same size as before, and then no resizeEvent would place the
    // changed parts.
    placeParts();
}

void CardRow::renderPeek(bool open)
{
    ++m_renders;
    // No real width is -1, so the next measure is worked out afresh.
    m_measuredWidth = -1;
    if (!open || !m_card) {
        m_peek->show({});
        return;
    }
    // The lines shown are numbered as in the whole card: numbers count only the lines before.
    Note shown = m_card->note;
    // A body 3 lines over the limit gives 3 and is cut in the copy, not in the card; a shorter
    // body gives 0 and stays whole.
    const qsizetype more = std::max<qsizetype>(shown.body.size() - PeekView::mostRows, 0);
    if (more > 0)
        shown.body = shown.body.first(PeekView::mostRows);
    m_peek->show(PeekLine::lines(shown), more);
}

CardRow::Parts CardRow::measure(int width) const
{
    if (width == m_measuredWidth)
        return m_measured;
    Parts parts;
    const int left = leading + boxSize + gap;
    // At width 472 the left side takes 16 + 16 + 10 = 42 and the right side 10 + 20 + 12 = 42,
    // leaving 388. The column does not go below 40, so in a row narrower than 124 the title
    // reaches under the arrow.
    const int column = std::max(40, width - left - gap - arrowSize - trailing);
    parts.title = QRect(left, top, column, m_title->heightForWidth(column));
    // QRect::bottom() is the last row of pixels inside, hence the + 1. A title 20 high ends at 28,
    // and the closed row is 28 + 8 = 36 high.
    int bottom = parts.title.bottom() + 1;
    if (m_open) {
        int peek = m_peek->heightForWidth(column);
        // A negative answer means the preview has no height that depends on its width.
        if (peek < 0)
            peek = m_peek->sizeHint().height();
        parts.peek = QRect(left, bottom + peekGap, column, peek);
        bottom = parts.peek.bottom() + 1;
    }
    // With the title ending at 28, a preview 60 high runs from 30 to 90 and makes the row 98 high.
    parts.height = std::max(minimumHeight, bottom + top);
    m_measuredWidth = width;
    m_measured = parts;
    return parts;
}

int CardRow::heightFor(int width) const
{
    return measure(width).height;
}

QSize CardRow::sizeHint() const
{
    // Before the list places it, a row is as wide as the window's list.
    const int width = this->width() > 0 ? this->width() : 472;
    return {width, heightFor(width)};
}

void CardRow::placeParts()
{
    // When the list has just asked for the height at this width, this returns the remembered
    // result.
    const Parts parts = measure(width());
    m_box->move(leading, top + 2);
    m_title->setGeometry(parts.title);
    // Aligned to the title's top, so the arrow stays at the first line when the title wraps.
    m_arrow->move(width() - trailing - arrowSize, parts.title.top());
    if (m_open)
        m_peek->setGeometry(parts.peek);
}

bool CardRow::press()
{
    if (!m_card)
        return false;
    // Reported as a click without Shift; the tick itself changes when the list calls show again.
    m_onClick(m_card->id, false);
    return true;
}

void CardRow::setCurrent(bool current)
{
    // The list calls this each time it places the row, so an unchanged state must not cause a
    // repaint.
    if (current == m_current)
        return;
    m_current = current;
    update();
}

void CardRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_ticked)
        painter.fillRect(rect(), Palette::Settings::wash());
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::Settings::wash());
    if (m_current) {
        // The focus ring, 2 wide, inside the row: the list clips what lies outside it.
        const QRect r = rect().adjusted(2, 1, -2, -2);
        const QColor ink = Palette::Settings::ink();
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 2), ink);
        // In a row 36 high the ring's bottom edge covers y 32 and 33, which leaves the separator
        // at 35 visible.
        painter.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), ink);
        painter.fillRect(QRect(r.left(), r.top(), 2, r.height()), ink);
        painter.fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), ink);
    }
}

void CardRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Acts on the press, not the release, and passes Shift on as extending.
    if (m_card)
        m_onClick(m_card->id, event->modifiers().testFlag(Qt::ShiftModifier));
}

void CardRow::enterEvent(QEnterEvent* event)
{
    m_arrow->setRowHovered(true);
    QWidget::enterEvent(event);
}

void CardRow::leaveEvent(QEvent* event)
{
    m_arrow->setRowHovered(false);
    QWidget::leaveEvent(event);
}

void CardRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

} // namespace pinwick
