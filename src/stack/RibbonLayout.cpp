#include "stack/RibbonLayout.h"

#include <algorithm>
#include <cmath>

namespace pinwick {

namespace {

// The ribbon's middle line lies 23 points below the top; buttons are 18 high around it.
constexpr double mid = 23;
constexpr double buttonTop = mid - 8;
constexpr double badgeTop = mid - 7.5;
constexpr double noticeTop = mid - 6;
constexpr double gap = 12; // between the inks of neighbouring buttons

double toPixel(double x, double scale)
{
    return std::round(x * scale) / scale;
}

// Room either side of an image so that the button is at least 18 wide.
double padding(double width, double scale)
{
    return std::max(3.0, std::ceil((RibbonLayout::buttonHeight - width) / 2 * scale) / scale);
}

QRectF frame(double imageLeft, double width, double scale)
{
    const double pad = padding(width, scale);
    return QRectF(imageLeft - pad, buttonTop, width + 2 * pad, RibbonLayout::buttonHeight);
}

// Lays the right-aligned group out so that its ink ends 12 points before x0;
// gives the spread button's left edge.
double layOutTrailing(RibbonLayout& out, const RibbonLayout::Input& in, double x0)
{
    double x = toPixel(x0 - gap, in.scale);
    if (in.colorsIcon) {
        const RibbonLayout::Icon& c = *in.colorsIcon;
        x = x + c.trail - c.width;
        out.colorsButton = frame(x, c.width, in.scale);
        x = x + c.lead - gap;
    } else {
        out.colorsButton = QRectF();
    }
    const RibbonLayout::Icon& s = in.spreadIcon;
    x = x + s.trail - s.width;
    out.spreadButton = frame(x, s.width, in.scale);
    return out.spreadButton.left();
}

} // namespace

double RibbonLayout::badgeWidth(double fit)
{
    return std::max(fit + 10, minimumBadgeWidth);
}

RibbonLayout RibbonLayout::make(const Input& in)
{
    RibbonLayout out;

    double x = toPixel(in.inner.left(), in.scale);
    x -= in.newIcon.lead;
    out.newButton = frame(x, in.newIcon.width, in.scale);
    x = x + in.newIcon.width - in.newIcon.trail + gap;
    x -= in.toggleIcon.lead;
    out.toggleButton = frame(x, in.toggleIcon.width, in.scale);

    out.menuButton = QRectF(in.inner.right() - 18, buttonTop, 18, 18);

    const double bw = badgeWidth(in.badgeFit);
    out.badge = QRectF(out.menuButton.left() - 8 - bw, badgeTop, bw, 17);

    double spreadMinX = layOutTrailing(out, in, out.badge.left());
    out.badgeHidden = out.toggleButton.right() + 8 > spreadMinX;
    if (out.badgeHidden)
        spreadMinX = layOutTrailing(out, in, out.menuButton.left());

    const double room = std::max(0.0, spreadMinX - out.toggleButton.right() - 16);
    const double width = std::min(room, in.noticeFit);
    out.notice = QRectF(spreadMinX - 8 - width, noticeTop, width, 15);
    return out;
}

} // namespace pinwick
