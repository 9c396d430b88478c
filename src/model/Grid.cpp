/*
 * Converts between lattice slots, fractional points and screen rectangles, and keeps sets of slots
 * as bit masks. Fractions run down from the top while screen y runs up, so Grid measures vertical
 * positions downwards from its area's maxY. Grid::frame() turns a place into a rectangle and
 * Grid::point() brings a screen point back; both pass free points through clamped(), whereas
 * GridShape and Place work on fractions alone. EdgeBands is independent of the grid and uses
 * whatever rectangle it is given.
 */
#include "model/Grid.h"

#include <bit>
#include <cmath>

namespace pinwick {

namespace {

double sanitised(double v)
{
    // Tested before the clamp, which would let NaN through and turn an infinity into a bound; a
    // NaN reaching GridShape::slot() would make its conversion to int undefined.
    if (!std::isfinite(v))
        return 0.5;
    return std::clamp(v, -1.0, 2.0);
}

// Limited to the upper bound first, then raised to the lower one, so that
// the lower bound wins when the bounds cross.
double limited(double v, double lower, double upper)
{
    if (v > upper)
        v = upper;
    if (v < lower)
        v = lower;
    return v;
}

} // namespace

GridPoint::GridPoint(double x, double y)
    : m_x(sanitised(x))
    , m_y(sanitised(y))
{ }

QString GridShape::rawValue() const
{
    return m_case == bigger ? QStringLiteral("bigger") : QStringLiteral("standard");
}

std::optional<GridShape> GridShape::fromRawValue(QStringView raw)
{
    if (raw == u"standard")
        return GridShape(standard);
    if (raw == u"bigger")
        return GridShape(bigger);
    return std::nullopt;
}

std::vector<Slot> GridShape::slots() const
{
    std::vector<Slot> result;
    for (Slot s : Lattice::slots) {
        if (isValid(s))
            result.push_back(s);
    }
    return result;
}

Slot GridShape::slot(const GridPoint& containing) const
{
    // Truncation towards zero, then limited: negative fractions land in column or row 0.
    const double column = std::clamp(std::trunc(containing.x() * columns()), 0.0, double(columns() - 1));
    // The index steps by 5 per row even with four columns: in the bigger shape (0.6, 0.5) gives
    // column trunc(2.4) = 2 and row 2, so slot 12.
    const double row = std::clamp(std::trunc(containing.y() * 4), 0.0, 3.0);
    return Slot {int(row) * 5 + int(column)};
}

GridPoint GridShape::center(Slot of) const
{
    // Slot 12 lies at (0.5, 0.625) in the standard shape and (0.625, 0.625) in the bigger one.
    // slot() maps the centre of a valid slot back to that slot.
    return GridPoint((of.column() + 0.5) / columns(), (of.row() + 0.5) * 0.25);
}

std::optional<Slot> Place::asSlot() const
{
    if (auto s = std::get_if<Slot>(&m_value))
        return *s;
    return std::nullopt;
}

std::optional<GridPoint> Place::asFree() const
{
    if (auto p = std::get_if<GridPoint>(&m_value))
        return *p;
    return std::nullopt;
}

Slot Place::heldSlot(GridShape shape) const
{
    if (auto s = std::get_if<Slot>(&m_value))
        return *s;
    return shape.slot(std::get<GridPoint>(m_value));
}

GridPoint Place::point(GridShape shape) const
{
    if (auto p = std::get_if<GridPoint>(&m_value))
        return *p;
    return shape.center(std::get<Slot>(m_value));
}

Grid::Grid(const Screen& screen, GridShape shape)
    : m_area {screen.frame.x, screen.frame.y, screen.frame.width,
        screen.visibleFrame.maxY() - screen.frame.minY()}
    , m_reachable(screen.visibleFrame)
    , m_shape(shape)
{ }

std::optional<Grid> Grid::make(const std::optional<Screen>& screen, GridShape shape)
{
    if (!screen)
        return std::nullopt;
    return Grid(*screen, shape);
}

double Grid::cellWidth() const
{
    return m_area.width / m_shape.columns();
}

double Grid::cellHeight() const
{
    return m_area.height * 0.25;
}

UpRect Grid::cell(int column, int row) const
{
    // Edges are rounded, not sizes, so a cell's right edge equals its neighbour's left one. With a
    // width of 1003 from x = 0, five columns have edges 0, 201, 401, 602, 802 and 1003, and widths
    // alternate between 201 and 200.
    const double left = std::round(m_area.minX() + column * cellWidth());
    const double right = std::round(m_area.minX() + (column + 1) * cellWidth());
    const double bottom = std::round(m_area.maxY() - (row + 1) * cellHeight());
    const double top = std::round(m_area.maxY() - row * cellHeight());
    return UpRect {left, bottom, right - left, top - bottom};
}

UpRect Grid::frame(const Place& of) const
{
    if (auto s = of.asSlot())
        return cell(s->column(), s->row());
    // Clamped only for display: the place keeps its own point. Here the size itself is rounded, so
    // a free card can differ by a point from the cell beneath it.
    const GridPoint q = clamped(*of.asFree());
    const double w = cellWidth();
    const double h = cellHeight();
    const double cx = m_area.minX() + m_area.width * q.x();
    const double cy = m_area.maxY() - m_area.height * q.y();
    return UpRect {std::round(cx - w / 2), std::round(cy - h / 2), std::round(w), std::round(h)};
}

GridPoint Grid::point(UpPoint at) const
{
    // An area of zero width or height divides to an infinity or NaN, which the GridPoint
    // constructor turns into 0.5.
    return clamped(GridPoint((at.x - m_area.minX()) / m_area.width, (m_area.maxY() - at.y) / m_area.height));
}

GridPoint Grid::clamped(const GridPoint& p) const
{
    const double hw = cellWidth() / 2;
    const double hh = cellHeight() / 2;
    // Bounds apply to the card's centre, hence the half cell. With area and visible frame both
    // 1000 wide from x = 0 and cells of 200, x may run from (40 - 100) / 1000 = -0.06 to 1.06.
    const double xLow = (m_reachable.minX() + 40 - hw - m_area.minX()) / m_area.width;
    const double xHigh = (m_reachable.maxX() - 40 + hw - m_area.minX()) / m_area.width;
    const double yLow = (m_area.maxY() - m_reachable.maxY() + hh) / m_area.height;
    const double yHigh = (m_area.maxY() - m_reachable.minY() - 40 + hh) / m_area.height;
    // If the visible frame is too low for both vertical bounds, yLow wins and the card's top edge
    // stays below the frame's top.
    return GridPoint(limited(p.x(), xLow, xHigh), limited(p.y(), yLow, yHigh));
}

SpreadCells::SpreadCells(std::initializer_list<Slot> slots)
{
    for (Slot s : slots)
        insert(s);
}

void SpreadCells::insert(Slot s)
{
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, hence the range
    // test. Indices 20-31 are stored and show up in count() and slots(), but not in cells().
    if (s.index >= 0 && s.index < 32)
        bits |= std::uint32_t(1) << s.index;
}

bool SpreadCells::contains(Slot s) const
{
    return s.index >= 0 && s.index < 32 && (bits >> s.index) & 1;
}

int SpreadCells::count() const
{
    return std::popcount(bits);
}

std::vector<Slot> SpreadCells::slots() const
{
    std::vector<Slot> result;
    for (int i = 0; i < 32; ++i) {
        if ((bits >> i) & 1)
            result.push_back(Slot {i});
    }
    return result;
}

std::vector<Slot> SpreadCells::cells() const
{
    std::vector<Slot> result;
    for (Slot s : Lattice::slots) {
        if (contains(s))
            result.push_back(s);
    }
    return result;
}

SpreadCells SpreadCells::rectangle(Slot a, Slot b)
{
    const int c0 = std::min(a.column(), b.column());
    const int c1 = std::max(a.column(), b.column());
    const int r0 = std::min(a.row(), b.row());
    const int r1 = std::max(a.row(), b.row());
    SpreadCells result;
    for (Slot s : Lattice::slots) {
        // The two slots may be any opposite corners: 7 (column 2, row 1) and 11 (column 1, row 2)
        // give 6, 7, 11 and 12.
        if (s.column() >= c0 && s.column() <= c1 && s.row() >= r0 && s.row() <= r1)
            result.insert(s);
    }
    return result;
}

std::optional<Edge> EdgeBands::edge(UpPoint at, const UpRect& in)
{
    // Must come first: a point outside has a negative distance to some edge, which would win
    // below.
    if (!in.contains(at))
        return std::nullopt;
    const double across = in.width * 0.05;
    const double down = in.height * 0.05;
    // In tie-break order: on equal ratios the earlier edge wins.
    const std::pair<Edge, double> candidates[] = {
        {Edge::left, (at.x - in.minX()) / across},
        {Edge::right, (in.maxX() - at.x) / across},
        {Edge::bottom, (at.y - in.minY()) / down},
        {Edge::top, (in.maxY() - at.y) / down},
    };
    std::optional<Edge> best;
    // Ratios are distances in band widths, so below 1 means inside the band. In a 1000 x 500
    // rectangle, a point 30 from the left and 10 from the bottom has 30 / 50 = 0.6 and 10 / 25 =
    // 0.4, and goes to the bottom.
    double bestRatio = 1;
    for (const auto& [edge, ratio] : candidates) {
        if (ratio < bestRatio) {
            best = edge;
            bestRatio = ratio;
        }
    }
    return best;
}

UpRect EdgeBands::rect(Edge of, const UpRect& in)
{
    const double across = in.width * 0.05;
    const double down = in.height * 0.05;
    switch (of) {
    case Edge::left:
        return UpRect {in.minX(), in.minY(), across, in.height};
    case Edge::right:
        return UpRect {in.maxX() - across, in.minY(), across, in.height};
    case Edge::top:
        return UpRect {in.minX(), in.maxY() - down, in.width, down};
    case Edge::bottom:
        return UpRect {in.minX(), in.minY(), in.width, down};
    }
    // Reached only by a value that is none of the four edges.
    return in;
}

} // namespace pinwick
