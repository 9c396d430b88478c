/*
 * Decides which window edges a point grabs and translates edge sets to and from Qt's flags. Side
 * bands are tested first, then a hit on one side is widened to a corner if the point is near its
 * end. Sides keep their names in translation, so nothing is flipped.
 */
#include "card/ResizeEdges.h"

namespace pinwick {

namespace {
constexpr double band = 6;
constexpr double cornerReach = 24;
} // namespace

ResizeEdges ResizeEdges::at(UpPoint p, QSizeF size)
{
    const double width = size.width();
    const double height = size.height();
    // The border counts as inside.
    if (!(p.x >= 0 && p.y >= 0 && p.x <= width && p.y <= height))
        return {};
    ResizeEdges edges;
    // The inner limit is exclusive: in a width of 300, x = 5.9 grabs the left edge, x = 6 does
    // not, and the right band begins above 294.
    if (p.x < band)
        edges.insert(left);
    if (p.x > width - band)
        edges.insert(right);
    if (p.y < band)
        edges.insert(bottom);
    if (p.y > height - band)
        edges.insert(top);
    if (edges.isEmpty())
        return {};
    // Corners reach further along an edge than the band is wide: at x = 3, y = 20 the left band
    // alone is hit, and 20 < 24 adds the bottom.
    if (edges.contains(left) || edges.contains(right)) {
        if (p.y < cornerReach)
            edges.insert(bottom);
        if (p.y > height - cornerReach)
            edges.insert(top);
    }
    if (edges.contains(bottom) || edges.contains(top)) {
        if (p.x < cornerReach)
            edges.insert(left);
        if (p.x > width - cornerReach)
            edges.insert(right);
    }
    return edges;
}

Qt::Edges ResizeEdges::toQt() const
{
    Qt::Edges edges;
    if (contains(left))
        edges |= Qt::LeftEdge;
    if (contains(right))
        edges |= Qt::RightEdge;
    if (contains(bottom))
        edges |= Qt::BottomEdge;
    if (contains(top))
        edges |= Qt::TopEdge;
    return edges;
}

ResizeEdges ResizeEdges::fromQt(Qt::Edges edges)
{
    ResizeEdges result;
    if (edges & Qt::LeftEdge)
        result.insert(left);
    if (edges & Qt::RightEdge)
        result.insert(right);
    if (edges & Qt::BottomEdge)
        result.insert(bottom);
    if (edges & Qt::TopEdge)
        result.insert(top);
    return result;
}

} // namespace pinwick
