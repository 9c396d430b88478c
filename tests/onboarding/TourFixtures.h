#pragma once

#include "model/Desk.h"
#include "model/Faces.h"
#include "onboarding/TourWorld.h"

#include <QList>
#include <QString>

#include <optional>

using namespace Qt::StringLiterals;

namespace pinwick::test {

// A card for a desk: stacked when it has no place.
struct Laid {
    QString id;
    std::optional<Place> place;
    QString title = QString();
};

inline Place at(int slot)
{
    return Place::slot(Slot {slot});
}

inline Place freeAt(double x, double y)
{
    return Place::free(GridPoint(x, y));
}

// A desk with the cards out at their places and the others stacked in the
// given order, showing the top of the stack.
inline Desk deskWith(const QList<Laid>& cards, GridShape shape = GridShape::standard)
{
    Desk desk;
    if (shape != GridShape::standard)
        desk.apply(commands::Resize {shape});
    QList<ReturningCard> returning;
    for (const Laid& c : cards)
        returning.append(ReturningCard {CardID(c.id), Note {c.title, {}}, CardColor::clay, c.place});
    desk.apply(commands::Restore {returning});
    desk.apply(commands::ShowStacked {desk.stack().isEmpty() ? CardID() : desk.stack().first().id});
    return desk;
}

// Every slot but the stack's (7) holds a card: 19 out, and one card stacked.
inline Desk fullDesk()
{
    QList<Laid> cards;
    for (int slot = 0; slot < 20; ++slot) {
        if (slot != 7)
            cards.append({u"out %1"_s.arg(slot, 2, 10, QChar(u'0')), at(slot)});
    }
    cards.append({u"A"_s, std::nullopt});
    return deskWith(cards);
}

inline Grid testGrid(GridShape shape = GridShape::standard)
{
    return Grid(Screen {UpRect {0, 0, 1000, 800}, UpRect {0, 0, 1000, 780}}, shape);
}

inline TourWorld worldOf(const Desk& desk, bool hidden = false, bool arrangerOpen = false,
    ShortcutReading shortcut = ShortcutReading {u"Ctrl+Alt+P"_s, true})
{
    return TourWorld(desk, testGrid(desk.shape()), hidden ? Visibility::hideAll() : Visibility::all(),
        shortcut, arrangerOpen);
}

inline CardID id(const char16_t* raw)
{
    return CardID(QString::fromUtf16(raw));
}

} // namespace pinwick::test
