/*
 * Builds desks in a known state and reads them back as plain values. makeDesk turns short lists of
 * cards into the note map and saved layout that Desk's constructor takes, select flips to the page
 * a test starts from, and stackIDs, poppedIDs and placeOf give results that compare and print
 * easily.
 */
#pragma once

#include "model/Desk.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pinwick::fixture {

inline Note titled(const QString& title)
{
    Note note;
    note.header = title;
    return note;
}

inline CardID id(const QString& raw)
{
    return CardID(raw);
}

// 2026-03-04 05:06:ss local time.
inline QDateTime at(int second)
{
    // The second must be 0 to 59, since QTime is invalid beyond that.
    return QDateTime(QDate(2026, 3, 4), QTime(5, 6, second));
}

inline Place slot(int index)
{
    return Place::slot(Slot {index});
}

inline Place point(double x, double y)
{
    return Place::free(GridPoint(x, y));
}

struct Out {
    QString id;
    Place place;
};

// A desk with the given cards out (in that order) and stacked (top first);
// every card is titled with its identity unless it is listed as blank.
inline Desk makeDesk(const QList<Out>& out, const QStringList& stack, GridShape shape = GridShape::standard,
    const Place& stackPlace = slot(7), const QStringList& blank = {},
    const QList<std::pair<QString, std::optional<Place>>>& spread = {})
{
    NoteMap notes;
    SavedDesk saved;
    if (auto s = stackPlace.asSlot())
        saved.stackSlot = s->index;
    else
        saved.stackFree = stackPlace.asFree();
    const auto add = [&](const QString& name) {
        notes.insert(id(name), blank.contains(name) ? Note::blank() : titled(name));
    };
    for (const Out& o : out) {
        add(o.id);
        SavedPlacement p;
        p.card = id(o.id);
        if (auto s = o.place.asSlot())
            p.slot = s->index;
        else
            p.free = o.place.asFree();
        saved.placements.append(p);
    }
    for (const QString& name : stack) {
        add(name);
        saved.stack.append(id(name));
    }
    // Members get no note here, so a spread card must also be in `out` or `stack` to have one. A
    // member without a home leaves both slot and free unset.
    if (!spread.isEmpty()) {
        saved.spread = SavedSpread {};
        for (const auto& [name, home] : spread) {
            SavedPlacement p;
            p.card = id(name);
            if (home && home->isSlot())
                p.slot = home->asSlot()->index;
            else if (home)
                p.free = home->asFree();
            saved.spread->members.append(p);
        }
    }
    // The fixed dealer state makes dealt colours repeat from run to run.
    Desk desk(notes, saved, shape, ColorDealer {42, std::nullopt});
    EXPECT_EQ(desk.popped().size(), std::min<qsizetype>(out.size(), shape.cardLimit()));
    return desk;
}

inline void select(Desk& desk, qsizetype page)
{
    // One flip more than there are cards is enough to go round the whole stack and its blank page.
    // The assertion below ends only this helper, so the caller goes on after a failure.
    for (qsizetype i = 0; desk.selection() != page && i <= desk.stack().size(); ++i)
        desk.apply(commands::FlipStack {Direction::next});
    ASSERT_EQ(desk.selection(), page);
}

using Names = std::vector<std::string>;

inline Names stackIDs(const Desk& desk)
{
    Names names;
    for (const Card& c : desk.stack())
        names.push_back(c.id.rawValue.toStdString());
    return names;
}

inline Names poppedIDs(const Desk& desk)
{
    Names names;
    for (const PoppedCard& p : desk.popped())
        names.push_back(p.card.id.rawValue.toStdString());
    return names;
}

inline Place placeOf(const Desk& desk, const QString& name)
{
    for (const PoppedCard& p : desk.popped()) {
        if (p.card.id.rawValue == name)
            return p.place;
    }
    ADD_FAILURE() << "not out: " << name.toStdString();
    // No slot has this number, so comparing it with a real place fails too, and the test goes on.
    return slot(-1);
}

// Cards c0, c1, ... each at the slot of the same number, skipping the stack's slot 7.
inline QList<Out> filled(int count, int skip = 7)
{
    QList<Out> out;
    // The name carries the slot number, not the count: filled(8) gives c00 to c06 and then c08.
    for (int s = 0; int(out.size()) < count && s < 20; ++s) {
        if (s != skip)
            out.append(Out {QStringLiteral("c%1").arg(s, 2, 10, QLatin1Char('0')), slot(s)});
    }
    return out;
}

} // namespace pinwick::fixture

// Readable failures for the usual values.
namespace pinwick {
// GoogleTest finds these by the argument's namespace, so they belong in pinwick itself, not in
// fixture.
inline void PrintTo(const CardID& id, std::ostream* os)
{
    *os << '"' << id.rawValue.toStdString() << '"';
}
inline void PrintTo(const Place& p, std::ostream* os)
{
    if (auto s = p.asSlot())
        *os << "slot(" << s->index << ")";
    else
        *os << "free(" << p.asFree()->x() << ", " << p.asFree()->y() << ")";
}
} // namespace pinwick
