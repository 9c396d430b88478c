#include "manage/CardRow.h"

#include "app/SettingsText.h"
#include "desk/Palette.h"
#include "manage/DisclosureArrow.h"
#include "manage/PeekView.h"
#include "manage/TickBox.h"
#include "text/Text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace pinwick {

namespace {

using SettingsStyle::TextRole;
using SettingsStyle::Tone;

constexpr int leading = 16; // before the tick box
constexpr int gap = 10; // box to title, title to arrow
constexpr int trailing = 12; // after the arrow
constexpr int arrowSize = 20;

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
    , m_box(new TickBox)
    , m_title(new SettingsText(TextRole::label, Tone::ink, 408, QString()))
    , m_arrow(new DisclosureArrow)
    , m_peek(new PeekView)
{
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row decides the title's width; the title's height follows it.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_peek->hide();
    m_arrow->onPress = [this] {
        if (m_card)
            m_onToggleOpen(m_card->id);
    };
    m_box->setAccessibleName(QString());

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_title);
    column->addWidget(m_peek);

    auto* boxColumn = new QVBoxLayout;
    boxColumn->setContentsMargins(0, 2, 0, 0);
    boxColumn->addWidget(m_box);
    boxColumn->addStretch(1);

    auto* arrowColumn = new QVBoxLayout;
    arrowColumn->setContentsMargins(0, 0, 0, 0);
    arrowColumn->addWidget(m_arrow);
    arrowColumn->addStretch(1);

    auto* across = new QHBoxLayout(this);
    across->setContentsMargins(leading, 8, trailing, 8);
    across->setSpacing(0);
    across->addLayout(boxColumn);
    across->addSpacing(gap);
    across->addLayout(column, 1);
    across->addSpacing(gap);
    across->addLayout(arrowColumn);
    setMinimumHeight(36);
    setFocusPolicy(Qt::NoFocus);
}

QString CardRow::shownTitle() const
{
    if (!m_card)
        return {};
    const QString title = trimmedTitle(m_card->note.header);
    return title.isEmpty() ? u"Untitled"_qs : title;
}

void CardRow::show(const PileCard& card, bool ticked, bool open)
{
    const bool same = m_card && *m_card == card;
    m_card = card;
    if (!same) {
        const bool untitled = trimmedTitle(card.note.header).isEmpty();
        m_title->setRole(untitled ? TextRole::body : TextRole::label);
        m_title->setTone(untitled ? Tone::muted : Tone::ink);
        m_title->setText(shownTitle());
        m_arrow->setText(shownTitle() + u", card text"_qs);
        m_arrow->setAccessibleName(shownTitle() + u", card text"_qs);
        setAccessibleName(shownTitle());
        renderPeek(open);
    } else if (open != m_open) {
        renderPeek(open);
    }
    m_open = open;
    m_peek->setVisible(open);
    m_arrow->setOpen(open);
    if (ticked != m_ticked) {
        m_ticked = ticked;
        update();
    }
    m_box->setState(ticked ? ManageList::SelectAll::all : ManageList::SelectAll::none);
    setAccessibleDescription(ticked ? u"ticked"_qs : u"not ticked"_qs);
}

void CardRow::renderPeek(bool open)
{
    ++m_renders;
    m_peek->show(open && m_card ? PeekLine::lines(m_card->note) : QList<PeekLine>());
}

bool CardRow::press()
{
    if (!m_card)
        return false;
    m_onClick(m_card->id, false);
    return true;
}

void CardRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_ticked)
        painter.fillRect(rect(), Palette::Settings::wash());
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::Settings::wash());
}

void CardRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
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
    // The title wraps at the width the row gives it.
    const int width = std::max(40, this->width() - leading - 16 - gap - gap - arrowSize - trailing);
    if (m_title->maximumWidth() != width)
        m_title->setTextWidth(width);
    QWidget::resizeEvent(event);
}

} // namespace pinwick
