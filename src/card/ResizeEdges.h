#pragma once

#include "model/UpGeometry.h"

#include <QSizeF>
#include <Qt>

namespace pinwick {

// The edges a resize moves: an option set with the raw values left 1, right 2,
// bottom 4, top 8 (top is the edge with the larger y).
class ResizeEdges {
public:
    enum Member : int { left = 1, right = 2, bottom = 4, top = 8 };

    constexpr ResizeEdges() = default;
    constexpr ResizeEdges(Member member)
        : m_raw(member)
    { }
    constexpr explicit ResizeEdges(int rawValue)
        : m_raw(rawValue & 15)
    { }

    constexpr int rawValue() const { return m_raw; }
    constexpr bool isEmpty() const { return m_raw == 0; }
    constexpr bool contains(Member member) const { return (m_raw & member) != 0; }
    constexpr void insert(Member member) { m_raw |= member; }
    friend constexpr ResizeEdges operator|(ResizeEdges a, ResizeEdges b)
    {
        return ResizeEdges(a.m_raw | b.m_raw);
    }
    friend constexpr bool operator==(ResizeEdges, ResizeEdges) = default;

    // The edges a point grabs, in window coordinates (origin at the window's bottom
    // left) of a window of that size: bands 6 points wide, corners reaching 24 points.
    static ResizeEdges at(UpPoint p, QSizeF size);

    // The same sides as Qt names them (its top is the upper edge on screen too).
    Qt::Edges toQt() const;
    static ResizeEdges fromQt(Qt::Edges edges);

private:
    int m_raw = 0;
};

constexpr ResizeEdges operator|(ResizeEdges::Member a, ResizeEdges::Member b)
{
    return ResizeEdges(a) | ResizeEdges(b);
}

} // namespace pinwick
