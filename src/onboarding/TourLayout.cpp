/*
 * Works out where the hint panel stands, where its notch points and which rings are drawn.
 * Surfaces::make gathers the screen rectangles first, measured from live windows where possible
 * and computed from the desk otherwise. TourLayout::point turns the aim and those rectangles into
 * a Subject, builds a candidate for each side in the Subject's order and keeps the best. grownTo
 * changes the height of a panel already placed without choosing a side again. All coordinates are
 * y-up, so maxY is a rectangle's top edge.
 */
#include "onboarding/TourLayout.h"

#include "onboarding/TourWorld.h"

#include <algorithm>
#include <cmath>

namespace pinwick {

namespace {

// How far the panel stands from its host, and how far the notch keeps from the face's corners.
constexpr double gap = 16;
constexpr double notchInset = 18;
// The panel window's margin around its visible face.
constexpr double panelMargin = 3;
// The face keeps this distance from the visible area's edges; the window around it is 3 larger on
// each side, so it may come within 5 of them.
constexpr double roomInset = 8;
// The stack while only its ribbon shows.
constexpr double ribbonHeight = 46;
// The popover's size is assumed here and not measured, since its place has to be kept clear before
// it opens.
constexpr double arrangerWidth = 286;
constexpr double arrangerHeight = 278;

// A negative amount shrinks the rectangle around the same centre, which is how the window margin
// is taken off below.
UpRect grown(const UpRect& r, double by)
{
    return UpRect {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

UpPoint centre(const UpRect& r)
{
    return UpPoint {r.midX(), r.midY()};
}

// Clamping that never asserts on an inverted range: the lower bound wins, then the upper.
double clampInto(double v, double low, double high)
{
    // With low 10 and high 8, the value 5 rises to 10 and then drops to 8, so an inverted range
    // gives its high end. std::clamp has undefined behaviour for such a range.
    return std::min(high, std::max(low, v));
}

// What one placement works from: the rectangle the panel stands beside, the point its notch aims
// at, the sides in order of preference and the rectangles it should not cover.
struct Subject {
    UpRect host;
    UpPoint target;
    QList<Side> order;
    QList<UpRect> keepClear;

    // The initial values aim at the stack, 20 below its top edge. An anchor whose rectangle is
    // absent from the surfaces leaves them in place, so there is something to point at in every
    // case.
    Subject(const Anchor& anchor, const Surfaces& s)
        : host(s.stack)
        , target {s.stack.midX(), s.stack.maxY() - 20}
        , order {Side::above, Side::right, Side::left, Side::below}
    {
        switch (anchor.which()) {
        case Anchor::Case::stack:
            break;
        case Anchor::Case::control:
            if (const auto found = s.controls.find(anchor.ribbonControl()); found != s.controls.end())
                target = centre(found->second);
            break;
        case Anchor::Case::countBadge:
            if (s.countBadge)
                target = centre(*s.countBadge);
            break;
        case Anchor::Case::pop:
            if (s.popCorner)
                target = centre(*s.popCorner);
            order = {Side::right, Side::above, Side::left, Side::below};
            break;
        case Anchor::Case::stackEdges:
            target = centre(s.stack);
            order = {Side::right, Side::above, Side::left, Side::below};
            break;
        case Anchor::Case::readerCard:
            // The first listed card that is on screen becomes the host. For {made, popped} that is
            // the made card while it is out, then the popped one; with neither on screen the stack
            // stays the host.
            for (ReaderCard kind : anchor.readerCards()) {
                const auto found = s.readers.find(kind);
                if (found == s.readers.end())
                    continue;
                host = found->second;
                target = UpPoint {host.midX(), host.maxY() - 17};
                order = {Side::right, Side::left, Side::above, Side::below};
                break;
            }
            break;
        }
        // The host is in this list too. Its 6-point border is smaller than the 16-point gap, so a
        // panel beside it still has 10 points to spare and is not blocked by its own host.
        keepClear.append(grown(s.stack, 6));
        for (const auto& [kind, rect] : s.readers)
            keepClear.append(grown(rect, 6));
        if (s.arranger)
            keepClear.append(*s.arranger);
    }
};

// One possible placement with its two costs in square points: area outside the room and area over
// rectangles to keep clear. isClean can compare with exactly 0 because slivers are set to 0 when
// the costs are computed.
struct Candidate {
    Side side = Side::above;
    int rank = 0;
    UpRect face;
    double offRoom = 0;
    double covered = 0;

    bool isClean() const { return offRoom == 0 && covered == 0; }
};

// True when the panel slides along x beside its host; for right and left it slides along y.
bool isVertical(Side side)
{
    return side == Side::above || side == Side::below;
}

// The side fixes the face's position across the host's edge. The face then slides along that edge
// to the free position nearest to the preferred one, and whatever it still covers or overhangs
// becomes its cost.
Candidate candidate(Side side, int rank, const Subject& subject, QSizeF size, const UpRect& room)
{
    const double w = size.width();
    const double h = size.height();
    const bool alongX = isVertical(side);
    const double extent = alongX ? w : h;

    double cross = 0;
    switch (side) {
    case Side::above:
        cross = subject.host.maxY() + gap;
        break;
    case Side::below:
        cross = subject.host.minY() - gap - h;
        break;
    case Side::right:
        cross = subject.host.maxX() + gap;
        break;
    case Side::left:
        cross = subject.host.minX() - gap - w;
        break;
    }

    // A face wider than the room sits at its left edge, one taller than the room at its top.
    const double roomLow = alongX ? room.minX() : std::min(room.minY(), room.maxY() - h);
    // In a room from 0 to 500, a face 600 wide gets 0 for both limits, and one 600 tall gets -100
    // for both, which puts its top at 500.
    const double roomHigh = alongX ? std::max(room.minX(), room.maxX() - w) : room.maxY() - h;
    const double t = alongX ? subject.target.x : subject.target.y;
    // The face has to reach past the target by the notch inset on both sides. With extent 300 and
    // target 500 it may start anywhere from 218 to 482, before the room's limits narrow that.
    const double lo = clampInto(t - extent + notchInset, roomLow, roomHigh);
    const double hi = clampInto(t - notchInset, roomLow, roomHigh);

    TourLayout::Positions free;
    free.intervals.append({lo, hi});
    const double crossLow = cross;
    const double crossHigh = cross + (alongX ? h : w);
    for (const UpRect& k : subject.keepClear) {
        const double kCrossLow = alongX ? k.minY() : k.minX();
        const double kCrossHigh = alongX ? k.maxY() : k.maxX();
        // No sliding can make the face hit a rectangle that lies outside the band it slides in.
        if (std::min(kCrossHigh, crossHigh) - std::max(kCrossLow, crossLow) <= 0.5)
            continue;
        // These are the start positions at which the face would overlap by more than half a point.
        // A rectangle from 100 to 200 and an extent of 50 rule out 50.5 to 199.5; the two ends
        // stay allowed because overlapArea counts them as 0.
        const double removedLow = (alongX ? k.minX() : k.minY()) - extent + 0.5;
        const double removedHigh = (alongX ? k.maxX() : k.maxY()) - 0.5;
        QList<TourLayout::Positions::Interval> kept;
        for (const auto& i : free.intervals) {
            // An interval clear of the removed range stays whole; otherwise the parts on either
            // side of it stay. With the range above, 0 to 300 becomes 0 to 50.5 and 199.5 to 300,
            // still in ascending order.
            if (i.high <= removedLow || i.low >= removedHigh) {
                kept.append(i);
                continue;
            }
            if (i.low <= removedLow)
                kept.append({i.low, removedLow});
            if (removedHigh <= i.high)
                kept.append({removedHigh, i.high});
        }
        free.intervals = kept;
    }

    // Lines up the left edges above and below the host, and the top edges beside it.
    const double preferred = alongX ? subject.host.minX() : subject.host.maxY() - h;
    // When nothing is free the face takes the preferred position within its limits and covers
    // something; the covered area then counts against this side.
    const double along = free.nearest(preferred).value_or(clampInto(preferred, lo, hi));

    Candidate c;
    c.side = side;
    c.rank = rank;
    c.face = alongX ? UpRect {along, cross, w, h} : UpRect {cross, along, w, h};
    const double outside = w * h - TourLayout::overlapArea(c.face, room);
    // Up to half a point along the longer edge passes as rounding: a face 300 long that sticks out
    // by 0.4 there has 120 outside, under the limit of 150, and counts as inside.
    c.offRoom = outside > 0.5 * std::max(w, h) ? outside : 0;
    for (const UpRect& k : subject.keepClear)
        c.covered += TourLayout::overlapArea(c.face, k);
    return c;
}

// A target without a measured rectangle gives no ring, and the panel is still placed. The two card
// button cases share hoverCorners because Surfaces::make fills it for the aim's own ring.
QList<RingShape> rings(const RingTarget& ring, const Surfaces& s)
{
    switch (ring.which()) {
    case RingTarget::Case::control: {
        const RibbonControl c = ring.ribbonControl();
        // Only the hide-and-show button works while everything is hidden.
        if (s.allHidden && c != RibbonControl::hideShow)
            return {};
        const auto found = s.controls.find(c);
        if (found == s.controls.end())
            return {};
        const UpRect& r = found->second;
        // The ring has a fixed size around the control's centre, whatever the control's measured
        // size.
        return {RingShape {UpRect {r.midX() - 14, r.midY() - 14, 28, 28}, 9}};
    }
    case RingTarget::Case::stack:
        return {RingShape {grown(s.stack, 5), 15}};
    case RingTarget::Case::countBadge:
        if (!s.countBadge)
            return {};
        return {RingShape {grown(*s.countBadge, 5), 9}};
    case RingTarget::Case::stackCardButtons:
    case RingTarget::Case::readerCardButtons: {
        QList<RingShape> out;
        for (const UpRect& r : s.hoverCorners)
            out.append(RingShape {grown(r, 5), 9});
        return out;
    }
    }
    return {};
}

} // namespace

Surfaces Surfaces::make(const TourWorld& w, const Aim& a, const Measuring& measure)
{
    Surfaces s;
    s.visible = w.grid().reachable();
    const Desk& desk = w.desk();
    const Visibility& visibility = w.visibility();
    s.allHidden = visibility.hidden;

    if (const std::optional<UpRect> measured = measure(Measure::stack())) {
        s.stack = *measured;
    } else {
        // Without a measured window the grid's frame for the stack's place stands in. Cut down to
        // its ribbon it keeps its top edge: 100 to 400 becomes 354 to 400.
        UpRect placed = w.grid().frame(desk.stackPlace());
        // A hidden desk whose stack shows no card shows only the ribbon.
        if (visibility.hidden && !visibility.stackCard)
            placed = UpRect {placed.x, placed.maxY() - ribbonHeight, placed.width, ribbonHeight};
        s.stack = placed;
    }
    s.stack = grown(s.stack, -3);

    for (RibbonControl c : RibbonControls::allCases) {
        if (const std::optional<UpRect> r = measure(Measure::control(c)))
            s.controls[c] = *r;
    }

    for (ReaderCard kind : ReaderCardKinds::allCases) {
        const std::optional<CardID>& id
            = kind == ReaderCard::popped ? w.readerCards.popped : w.readerCards.made;
        if (!id)
            continue;
        // Leaving out a hidden card lets Subject pass on to the next card or to the stack.
        if (visibility.hidden && !visibility.revealed.contains(*id))
            continue;
        std::optional<UpRect> r = measure(Measure::card(*id));
        // The frame of the card's place on the desk stands in. A card that is not among the popped
        // ones has none and stays out of the map.
        if (!r) {
            for (const PoppedCard& p : desk.popped()) {
                if (p.card.id == *id) {
                    r = w.grid().frame(p.place);
                    break;
                }
            }
        }
        if (r)
            s.readers[kind] = grown(*r, -3);
    }

    // The selection can lie outside the stack's list, so it is checked before it is used as an
    // index. popCorner then stays empty and the target stays on the stack.
    const qsizetype selection = desk.selection();
    if (a.anchor.which() == Anchor::Case::pop && selection >= 0 && selection < desk.stack().size())
        s.popCorner = measure(Measure::hoverCorner(desk.stack()[selection].id));

    for (const CardID& id : w.cardsWithButtons(a.ring)) {
        if (const std::optional<UpRect> r = measure(Measure::hoverCorner(id)))
            s.hoverCorners.append(*r);
    }

    const bool badgeRinged = a.ring && a.ring->which() == RingTarget::Case::countBadge;
    const bool badgeAnchor = a.anchor.which() == Anchor::Case::countBadge;
    if (badgeRinged || badgeAnchor)
        s.countBadge = measure(Measure::countBadge());

    if (badgeAnchor) {
        // The popover opens to the left of the stack when it fits, else to the right,
        // centred on a point 20 below the stack's top and kept on screen.
        const double left = s.stack.minX() - arrangerWidth >= s.visible.minX()
            ? s.stack.minX() - arrangerWidth
            : s.stack.maxX();
        // 159 is the 20 down to the centre point plus half the height, 139. A stack top at 900
        // gives 741 to 1019; if the visible area ends at 1000, the bottom drops to 722.
        const double bottom
            = std::min(s.visible.maxY() - arrangerHeight, std::max(s.visible.minY(), s.stack.maxY() - 159));
        s.arranger = UpRect {left, bottom, arrangerWidth, arrangerHeight};
    }
    return s;
}

namespace TourLayout {

std::optional<double> Positions::nearest(double preferred) const
{
    std::optional<double> best;
    for (const Interval& i : intervals) {
        const double v = clampInto(preferred, i.low, i.high);
        // The strict comparison keeps the earlier interval on a tie: 100 between 0 to 90 and 110
        // to 200 gives 90.
        if (!best || std::abs(v - preferred) < std::abs(*best - preferred))
            best = v;
    }
    return best;
}

double overlapArea(const UpRect& a, const UpRect& b)
{
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    // Both extents are tested because rectangles apart on both axes give two negative numbers,
    // whose product would look like a shared area.
    return width > 0.5 && height > 0.5 ? width * height : 0;
}

Pointing grownTo(const Pointing& placed, double height, const UpRect& visible)
{
    Pointing p = placed;
    p.panel.height = height;
    // Below the host the top edge faces the host, so it stays and the foot moves down.
    if (placed.notch.side == Side::below) {
        p.panel.y = placed.panel.maxY() - height;
        return p;
    }
    const double roomTop = visible.maxY() - roomInset + panelMargin;
    // A panel from 600 to 700 grown to 180 would reach 780. If the visible area ends at 750 its
    // top stops at 745 and its foot drops to 565. The top does not go below where it was, so a
    // smaller height raises the foot instead.
    const double top = std::max(placed.panel.maxY(), std::min(placed.panel.y + height, roomTop));
    p.panel.y = top - height;
    // On these sides the notch is measured down from the top, so it grows by as much as the top
    // rose. Above the host it runs along x and stays as it is.
    if (!isVertical(placed.notch.side))
        p.notch.at = placed.notch.at + (top - placed.panel.maxY());
    return p;
}

// Passing the side of an earlier placement as keeping stops the panel from changing sides while
// that side is still clean. With above and right both clean, keeping right gives right, although
// above is tried first.
Pointing point(const Aim& aim, const Surfaces& s, QSizeF panel, std::optional<Side> keeping)
{
    const Subject subject(aim.anchor, s);
    const UpRect room = grown(s.visible, -roomInset);
    const QSizeF face(panel.width() - 2 * panelMargin, panel.height() - 2 * panelMargin);

    std::optional<Candidate> best;
    for (int rank = 0; rank < subject.order.size(); ++rank) {
        const Candidate c = candidate(subject.order[rank], rank, subject, face, room);
        if (!best) {
            best = c;
            continue;
        }
        // A clean candidate on the kept side wins and stays.
        if (keeping && best->side == *keeping && best->isClean())
            continue;
        if (keeping && c.side == *keeping && c.isClean()) {
            best = c;
            continue;
        }
        // Area off the room decides before area covered. A full tie keeps the side tried earlier,
        // which makes the Subject's order the preference.
        if (c.offRoom < best->offRoom || (c.offRoom == best->offRoom && c.covered < best->covered))
            best = c;
    }

    Pointing p;
    p.panel = grown(best->face, panelMargin);
    p.notch.side = best->side;
    const bool alongX = isVertical(best->side);
    const double at = alongX ? subject.target.x - best->face.minX() : best->face.maxY() - subject.target.y;
    const double extent = alongX ? best->face.width : best->face.height;
    // The notch stays off the corners even when the target lies past them: on an edge of 200, a
    // position of 195 becomes 182.
    p.notch.at = std::min(extent - notchInset, std::max(notchInset, at));
    if (aim.ring)
        p.rings = rings(*aim.ring, s);
    return p;
}

} // namespace TourLayout

} // namespace pinwick
