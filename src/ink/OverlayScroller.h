#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

class QAbstractScrollArea;

namespace pinwick {

// A slim scroll bar (the cards' look: no arrows, no trough) that mirrors another bar, the one
// its content really scrolls by. Laid over a scroll area's viewport, it takes no room from the
// content, and the area's own bar stays off. It shows only while the content overflows; one that
// hides when idle shows, besides, only for a moment after the content scrolls or the pointer comes
// into the area, and while the pointer rests on the bar.
class OverlayScroller final : public QScrollBar {
public:
    enum class Shows { whenOverflowing, whenActive };

    // Over the right edge of `area`'s viewport, kept there as the area changes size.
    OverlayScroller(QAbstractScrollArea* area, Shows shows);
    // Mirrors `source`; its owner places it. The pointer coming into `watched` wakes it.
    OverlayScroller(QScrollBar* source, QWidget* watched, QWidget* parent, Shows shows);

    // Whether it would show now: the content overflows and, when it hides when idle, it is awake.
    bool wouldShow() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void mirror(QScrollBar* source, QWidget* watched);
    void wake();
    void sleepWhenIdle();
    void showOrHide();
    void place();

    QPointer<QScrollBar> m_source;
    QPointer<QAbstractScrollArea> m_area;
    Shows m_shows;
    bool m_awake = false;
    QTimer m_idle;
};

} // namespace pinwick
