#include "ink/OverlayScroller.h"

#include "ink/SlimScrollStyle.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace pinwick {

namespace {
constexpr int extent = 6;
// From the viewport's right edge, and from its top and bottom.
constexpr int margin = 2;
constexpr int idleMs = 1000;
} // namespace

OverlayScroller::OverlayScroller(QAbstractScrollArea* area, Shows shows)
    : QScrollBar(Qt::Vertical, area)
    , m_area(area)
    , m_shows(shows)
{
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mirror(area->verticalScrollBar(), area->viewport());
    place();
}

OverlayScroller::OverlayScroller(QScrollBar* source, QWidget* watched, QWidget* parent, Shows shows)
    : QScrollBar(Qt::Vertical, parent)
    , m_shows(shows)
{
    mirror(source, watched);
}

void OverlayScroller::mirror(QScrollBar* source, QWidget* watched)
{
    m_source = source;
    setStyle(slimScrollStyle());
    setFocusPolicy(Qt::NoFocus);
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { sleepWhenIdle(); });
    setRange(source->minimum(), source->maximum());
    setPageStep(source->pageStep());
    setSingleStep(source->singleStep());
    setValue(source->value());
    // What the source holds now, not what the signal carried: a slot that ran before this one
    // may have moved the source again (a list that measured its rows as it scrolled), and the
    // old value, mirrored, would be handed back to it.
    connect(source, &QScrollBar::rangeChanged, this, [this] {
        if (!m_source)
            return;
        setRange(m_source->minimum(), m_source->maximum());
        setPageStep(m_source->pageStep());
        showOrHide();
    });
    connect(source, &QScrollBar::valueChanged, this, [this] {
        if (!m_source)
            return;
        setValue(m_source->value());
        wake();
    });
    connect(this, &QScrollBar::valueChanged, source, &QScrollBar::setValue);
    if (watched)
        watched->installEventFilter(this);
    showOrHide();
}

bool OverlayScroller::wouldShow() const
{
    return maximum() > minimum() && (m_shows == Shows::whenOverflowing || m_awake);
}

void OverlayScroller::wake()
{
    if (m_shows != Shows::whenActive)
        return;
    m_awake = true;
    m_idle.start();
    showOrHide();
}

void OverlayScroller::sleepWhenIdle()
{
    // Held while the pointer rests on it or drags its handle.
    if (underMouse() || isSliderDown()) {
        m_idle.start();
        return;
    }
    m_awake = false;
    showOrHide();
}

void OverlayScroller::showOrHide()
{
    const bool show = wouldShow();
    // Hidden until shown: a child left alone would show with its window.
    if (show == !isHidden())
        return;
    if (show) {
        place();
        raise();
    }
    setVisible(show);
}

void OverlayScroller::place()
{
    if (!m_area)
        return;
    const QRect view = m_area->viewport()->geometry();
    setGeometry(view.right() + 1 - margin - extent, view.top() + margin, extent,
        std::max(0, view.height() - 2 * margin));
}

bool OverlayScroller::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
        // The viewport of the area it lies over.
        if (m_area && watched == m_area->viewport())
            place();
        break;
    case QEvent::Enter:
    case QEvent::Wheel:
        wake();
        break;
    default:
        break;
    }
    return false;
}

void OverlayScroller::enterEvent(QEnterEvent* event)
{
    QScrollBar::enterEvent(event);
    wake();
}

void OverlayScroller::leaveEvent(QEvent* event)
{
    QScrollBar::leaveEvent(event);
    if (m_awake)
        m_idle.start();
}

void OverlayScroller::mouseReleaseEvent(QMouseEvent* event)
{
    QScrollBar::mouseReleaseEvent(event);
    if (m_awake)
        m_idle.start();
}

} // namespace pinwick
