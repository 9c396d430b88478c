/*
 * Draws a scroll bar as a bare rounded handle and leaves every other control to Fusion, through
 * the proxy. The geometry comes from subControlRect alone: Qt asks it where a press lands, and
 * drawComplexControl asks it where to paint, so the handle seen is the handle grabbed. All callers
 * share one style object, made at the first call.
 */
#include "ink/SlimScrollStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

constexpr int extent = 6;
constexpr int handleMinimum = 16;

class SlimScroll final : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style handed to it.
    SlimScroll()
        : QProxyStyle(QStyleFactory::create(u"Fusion"_s))
    { }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_ScrollBarExtent:
            return extent;
        case PM_ScrollBarSliderMin:
            return handleMinimum;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
        const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const QRect track = bar->rect;
        const bool vertical = bar->orientation == Qt::Vertical;
        const int length = vertical ? track.height() : track.width();
        // Widened to 64 bits, since maximum minus minimum, and later length times page step, can
        // exceed an int.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        int handle = length;
        // The handle is the visible share of the content: a track of 200 with range 300 and page
        // step 100 gives 200 * 100 / 400 = 50. With no range it fills the track.
        if (range > 0)
            handle = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
        // std::clamp needs its lower bound no greater than its upper, hence the inner min: a track
        // of 10 gets a handle of 10, not 16.
        handle = std::clamp(handle, std::min(handleMinimum, length), length);
        // The handle travels only the length it leaves free: in the same track, position 150 of
        // 300 lands at 75 of 150. The pages then cover 0 to 75 and 125 to 200.
        const int at = sliderPositionFromValue(
            bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
        const auto span = [&](int from, int size) {
            return vertical ? QRect(track.left(), track.top() + from, track.width(), size)
                            : QRect(track.left() + from, track.top(), size, track.height());
        };
        switch (part) {
        case SC_ScrollBarSlider:
            return span(at, handle);
        case SC_ScrollBarSubPage:
            return span(0, at);
        case SC_ScrollBarAddPage:
            return span(at + handle, length - at - handle);
        case SC_ScrollBarGroove:
            return track;
        default:
            return {}; // no arrows
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget) const override
    {
        if (control != CC_ScrollBar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRectF handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(90, 70, 48, 77));
        // A radius of 3 is half the 6-point extent, so the ends are half circles.
        painter->drawRoundedRect(handle, 3, 3);
        painter->restore();
    }
};

} // namespace

QStyle* slimScrollStyle()
{
    // Kept for the run; made again only if the application that owned it went.
    static QPointer<QStyle> style;
    if (!style) {
        style = new SlimScroll;
        // The application deletes its child, which clears the QPointer. QWidget::setStyle takes no
        // ownership, so callers must not delete the style either.
        style->setParent(qApp);
    }
    return style;
}

} // namespace pinwick
