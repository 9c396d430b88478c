#pragma once

#include "model/Desk.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

using namespace Qt::StringLiterals;

namespace pinwick::test {

inline Place at(int slot)
{
    return Place::slot(Slot {slot});
}

inline Place freeAt(double x, double y)
{
    return Place::free(GridPoint(x, y));
}

inline const QDateTime noon(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);

// A desk with cards out at the given places (stack at slot 7 unless moved).
inline Desk deskOut(const QList<Place>& places, GridShape shape = GridShape::standard,
    std::optional<Place> stackPlace = std::nullopt)
{
    Desk desk;
    if (shape != GridShape::standard)
        desk.apply(commands::Resize {shape});
    if (stackPlace)
        desk.apply(commands::Move {Movable::stack(), *stackPlace});
    QList<ReturningCard> cards;
    for (qsizetype i = 0; i < places.size(); ++i)
        cards.append(ReturningCard {
            CardID(u"out %1"_s.arg(i, 2, 10, QChar(u'0'))), Note {}, CardColor::clay, places[i]});
    desk.apply(commands::Restore {cards});
    return desk;
}

// Cards out on every slot of the shape but the stack's, up to `count` of them, in slot order.
inline Desk deskWithOut(int count, GridShape shape = GridShape::standard)
{
    QList<Place> places;
    for (Slot s : shape.slots()) {
        if (s.index != 7 && places.size() < count)
            places.append(Place::slot(s));
    }
    return deskOut(places, shape);
}

} // namespace pinwick::test
