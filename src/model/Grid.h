#pragma once

#include "model/UpGeometry.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace pinwick {

// One cell of the lattice: index = row * 5 + column whatever the shape (the
// lattice is always five wide; the bigger shape leaves column 4 unused).
// Row 0 is the top row.
struct Slot {
    int index = 0;

    constexpr int column() const { return index % 5; }
    constexpr int row() const { return index / 5; }

    friend constexpr auto operator<=>(Slot, Slot) = default;
};

inline size_t qHash(Slot s, size_t seed = 0) noexcept
{
    return ::qHash(s.index, seed);
}

namespace Lattice {
// The twenty slots 0-19 in order.
inline constexpr std::array<Slot, 20> slots = {Slot {0}, Slot {1}, Slot {2}, Slot {3}, Slot {4}, Slot {5},
    Slot {6}, Slot {7}, Slot {8}, Slot {9}, Slot {10}, Slot {11}, Slot {12}, Slot {13}, Slot {14}, Slot {15},
    Slot {16}, Slot {17}, Slot {18}, Slot {19}};
} // namespace Lattice

// A position as a fraction of the grid area: x from its left edge, y from its
// TOP edge downwards. Always sanitised: a coordinate that is not finite becomes
// 0.5, any other is limited to -1 ... 2, so a damaged saved arrangement can
// never throw a card far away.
class GridPoint {
public:
    GridPoint(double x, double y);

    double x() const { return m_x; }
    double y() const { return m_y; }

    friend bool operator==(const GridPoint&, const GridPoint&) = default;

private:
    double m_x;
    double m_y;
};

// The slot grid's shape: standard 5 x 4, or bigger 4 x 4.
class GridShape {
public:
    enum Case : std::uint8_t { standard, bigger };
    static constexpr std::array<Case, 2> allCases = {standard, bigger};

    constexpr GridShape(Case c = standard)
        : m_case(c)
    { }
    constexpr Case which() const { return m_case; }

    // "standard" or "bigger".
    QString rawValue() const;
    static std::optional<GridShape> fromRawValue(QStringView raw);

    constexpr int columns() const { return m_case == bigger ? 4 : 5; }
    // How many cards may be out on the desktop (one slot is the stack's).
    constexpr int cardLimit() const { return m_case == bigger ? 15 : 19; }
    // Index below 20 and a column this shape has.
    constexpr bool isValid(Slot s) const { return s.index >= 0 && s.index < 20 && s.column() < columns(); }

    // The slots of the shape in index order.
    std::vector<Slot> slots() const;
    // The slot whose cell holds the point; column and row limited to the grid.
    Slot slot(const GridPoint& containing) const;
    GridPoint center(Slot of) const;

    friend constexpr bool operator==(GridShape, GridShape) = default;

private:
    Case m_case;
};

inline size_t qHash(GridShape s, size_t seed = 0) noexcept
{
    return ::qHash(int(s.which()), seed);
}

// Where a card, or the stack window, sits: a slot or a free point.
class Place {
public:
    static Place slot(Slot s) { return Place(s); }
    static Place free(GridPoint p) { return Place(p); }

    bool isSlot() const { return std::holds_alternative<Slot>(m_value); }
    bool isFree() const { return !isSlot(); }
    std::optional<Slot> asSlot() const;
    std::optional<GridPoint> asFree() const;

    // The slot itself, or the slot whose cell holds the free point.
    Slot heldSlot(GridShape shape) const;
    // The point itself, or the centre of the slot.
    GridPoint point(GridShape shape) const;

    friend bool operator==(const Place&, const Place&) = default;

private:
    explicit Place(Slot s)
        : m_value(s)
    { }
    explicit Place(GridPoint p)
        : m_value(p)
    { }
    std::variant<Slot, GridPoint> m_value;
};

// The two rectangles a grid is laid out from, read from the primary screen.
struct Screen {
    UpRect frame;
    UpRect visibleFrame;
};

// The slot grid laid out on a screen. Cell edges are whole points, and
// neighbouring cells share their edges.
class Grid {
public:
    // The area spans the screen's full width and everything below the menu bar
    // (the dock's strip included); the reachable rectangle is the visible frame.
    Grid(const Screen& screen, GridShape shape);
    // No grid without a screen.
    static std::optional<Grid> make(const std::optional<Screen>& screen, GridShape shape);

    const UpRect& area() const { return m_area; }
    const UpRect& reachable() const { return m_reachable; }
    GridShape shape() const { return m_shape; }

    UpRect cell(int column, int row) const;
    // The screen rectangle of a card at that place.
    UpRect frame(const Place& of) const;
    // The clamped grid point of a screen point.
    GridPoint point(UpPoint at) const;
    // The nearest point at which a cell-sized card stays reachable: at least
    // 40 points of it inside the visible frame at the sides and above its
    // bottom, and its top edge never above the visible frame.
    GridPoint clamped(const GridPoint& p) const;

    friend bool operator==(const Grid&, const Grid&) = default;

private:
    double cellWidth() const;
    double cellHeight() const;

    UpRect m_area;
    UpRect m_reachable;
    GridShape m_shape;
};

// A set of slots as one 32-bit mask (bit n = slot n), walked in ascending index order.
struct SpreadCells {
    std::uint32_t bits = 0;

    SpreadCells() = default;
    explicit SpreadCells(std::uint32_t mask)
        : bits(mask)
    { }
    // Indices outside 0-31 are ignored.
    template <typename Range> static SpreadCells of(const Range& slots)
    {
        SpreadCells cells;
        for (Slot s : slots)
            cells.insert(s);
        return cells;
    }
    SpreadCells(std::initializer_list<Slot> slots);

    void insert(Slot s);
    // False for indices outside 0-31.
    bool contains(Slot s) const;
    bool isEmpty() const { return bits == 0; }
    int count() const;
    // Every set bit, 0-31, ascending.
    std::vector<Slot> slots() const;
    // The lattice slots 0-19 whose bits are set, ascending.
    std::vector<Slot> cells() const;
    // Every lattice slot whose column lies between the two slots' columns and
    // whose row between their rows, bounds included.
    static SpreadCells rectangle(Slot a, Slot b);

    friend constexpr bool operator==(SpreadCells, SpreadCells) = default;
};

inline size_t qHash(SpreadCells c, size_t seed = 0) noexcept
{
    return ::qHash(c.bits, seed);
}

enum class Edge { left, top, right, bottom };

// The bands along a rectangle's edges: 5 % of its width at the left and
// right, 5 % of its height at the bottom and top.
namespace EdgeBands {
// The edge whose band holds the point, or none (always none outside the
// rectangle). In a corner the point goes to the edge it is relatively nearer;
// on a tie, left before right before bottom before top.
std::optional<Edge> edge(UpPoint at, const UpRect& in);
UpRect rect(Edge of, const UpRect& in);
} // namespace EdgeBands

} // namespace pinwick

template <> struct std::hash<pinwick::Slot> {
    size_t operator()(pinwick::Slot s) const noexcept { return std::hash<int>()(s.index); }
};
template <> struct std::hash<pinwick::GridShape> {
    size_t operator()(pinwick::GridShape s) const noexcept { return std::hash<int>()(int(s.which())); }
};
template <> struct std::hash<pinwick::SpreadCells> {
    size_t operator()(pinwick::SpreadCells c) const noexcept { return std::hash<std::uint32_t>()(c.bits); }
};
