/*
 * Carries a desk's arrangement between memory and JSON in both directions. Desk::saved() gathers
 * the stack, the cards on the desktop, the spread and the colours into a plain SavedDesk, and
 * encoded() writes that as bytes. The way back has two stages with separate duties: decoded()
 * judges only the shape and types of the JSON, and the Desk constructor then settles ranges,
 * duplicates and cards without a note. mapped() stands between the stages and exchanges the card
 * references.
 */
#include "model/SavedDesk.h"

#include "model/Desk.h"
#include "model/IndentedJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

namespace pinwick {

namespace {

// Strict reading: the first value of a wrong type fails the whole file.
class Reader {
public:
    // Once set, this stays set. A failed read hands back a neutral value and reading goes on, so
    // decoded() needs only one test after its last field.
    bool failed = false;

    // Absent or null.
    static bool isAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

    qint64 integer(const QJsonValue& v)
    {
        if (!v.isDouble())
            return fail(0);
        // Two different defaults agree only when the number converted exactly.
        const qint64 a = v.toInteger(0);
        const qint64 b = v.toInteger(1);
        // For 2.5 the two calls give 0 and 1, which differ, so the read fails; 3 gives 3 twice. A
        // single call could not tell a real 0 from the default.
        return a == b ? a : fail(0);
    }
    // These readers test the type first because Qt's own conversions turn a wrong type into a
    // default without a word. A missing key arrives as an undefined value and fails here too,
    // which is what makes a key required.
    double number(const QJsonValue& v) { return v.isDouble() ? v.toDouble() : fail(0.0); }
    QString string(const QJsonValue& v) { return v.isString() ? v.toString() : fail(QString()); }
    bool boolean(const QJsonValue& v) { return v.isBool() ? v.toBool() : fail(false); }
    QJsonObject object(const QJsonValue& v) { return v.isObject() ? v.toObject() : fail(QJsonObject()); }
    QJsonArray array(const QJsonValue& v) { return v.isArray() ? v.toArray() : fail(QJsonArray()); }

    // An absent value gives nullopt and leaves the failed flag alone, while a present value of the
    // wrong type still fails through read.
    template <typename T, typename F> std::optional<T> optional(const QJsonValue& v, F read)
    {
        if (isAbsent(v))
            return std::nullopt;
        return read(v);
    }

    GridPoint point(const QJsonValue& v)
    {
        const QJsonObject o = object(v);
        const double x = number(o.value(u"x"));
        const double y = number(o.value(u"y"));
        return GridPoint(x, y);
    }

    // Neither place is demanded here, and both may be present: a spread member without a home has
    // neither. Only the card is required. The Desk constructor decides what each combination
    // means.
    SavedPlacement placement(const QJsonValue& v)
    {
        const QJsonObject o = object(v);
        SavedPlacement p;
        p.slot = optional<qint64>(o.value(u"slot"), [this](const QJsonValue& s) { return integer(s); });
        p.free = optional<GridPoint>(o.value(u"free"), [this](const QJsonValue& f) { return point(f); });
        p.card = CardID(string(o.value(u"card")));
        return p;
    }

    QList<SavedPlacement> placements(const QJsonValue& v)
    {
        QList<SavedPlacement> list;
        for (const QJsonValue& item : array(v)) {
            // The first bad item ends the loop, as the whole result is thrown away after a
            // failure.
            list.append(placement(item));
            if (failed)
                break;
        }
        return list;
    }

private:
    // Returns its argument so that a reader can record the failure and give its neutral value in
    // one expression.
    template <typename T> T fail(T value)
    {
        failed = true;
        return value;
    }
};

} // namespace

// Writes a bare array, so the caller must write the key first, as encoded() does with "colors".
void writeColors(IndentedJson& json, const QList<SavedCardColor>& colors)
{
    json.beginArray();
    for (const SavedCardColor& c : colors) {
        json.beginObject();
        json.key("card");
        json.string(c.card.rawValue);
        json.key("color");
        json.string(c.color);
        json.endObject();
    }
    json.endArray();
}

QByteArray SavedDesk::encoded() const
{
    // Keys in code-point order, as Qt's JSON objects keep them (every key here is ASCII); arrays
    // in the order they are given. Written out directly: the stack may hold ten thousand cards.
    IndentedJson json;
    // An estimate to spare regrowth: 100 stacked cards with 100 colours and no placements give 256
    // + 6400 + 12800 = 19456. The spread and the written files are not counted in it.
    json.reserve(256 + 64 * (stack.size() + placements.size()) + 128 * (colors ? colors->size() : 0));
    const auto point = [&json](const GridPoint& p) {
        json.beginObject();
        json.key("x");
        json.number(p.x());
        json.key("y");
        json.number(p.y());
        json.endObject();
    };
    const auto placements = [&](const QList<SavedPlacement>& list) {
        json.beginArray();
        for (const SavedPlacement& p : list) {
            json.beginObject();
            json.key("card");
            json.string(p.card.rawValue);
            // A placement with neither place is written as its card alone, which reads back as a
            // spread member without a home.
            if (p.free) {
                json.key("free");
                point(*p.free);
            }
            if (p.slot) {
                json.key("slot");
                json.integer(*p.slot);
            }
            json.endObject();
        }
        json.endArray();
    };
    // The sorted order comes only from the order of the statements below, so a new key has to be
    // put at its own place in the alphabet. "colors" precedes "colorsShown" because a prefix sorts
    // first.
    json.beginObject();
    if (colors) {
        json.key("colors");
        writeColors(json, *colors);
    }
    if (colorsShown) {
        json.key("colorsShown");
        json.boolean(*colorsShown);
    }
    if (lastColorDealt) {
        json.key("lastColorDealt");
        json.string(*lastColorDealt);
    }
    json.key("placements");
    // The lambda above hides the member of the same name, so the list has to be reached through
    // this.
    placements(this->placements);
    if (spread) {
        json.key("spread");
        json.beginObject();
        json.key("members");
        placements(spread->members);
        json.endObject();
    }
    json.key("stack");
    json.beginArray();
    for (const CardID& id : stack)
        json.string(id.rawValue);
    json.endArray();
    if (stackFree) {
        json.key("stackFree");
        point(*stackFree);
    }
    if (stackSlot) {
        json.key("stackSlot");
        json.integer(*stackSlot);
    }
    json.key("version");
    json.integer(version);
    // Leaving out the empty list loses nothing, as decoded() gives an empty list when the key is
    // absent.
    if (!written.isEmpty()) {
        json.key("written");
        json.beginArray();
        for (const SavedWritten& file : written) {
            json.beginObject();
            json.key("card");
            json.string(file.card.rawValue);
            json.key("sha256");
            json.string(file.sha256);
            json.key("size");
            json.integer(file.size);
            json.endObject();
        }
        json.endArray();
    }
    json.endObject();
    return json.finished();
}

std::optional<SavedDesk> SavedDesk::decoded(QByteArrayView json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    Reader r;
    SavedDesk saved;
    // Required, but any whole number passes; the Desk constructor decides which versions it uses.
    saved.version = r.integer(o.value(u"version"));
    saved.stackSlot
        = r.optional<qint64>(o.value(u"stackSlot"), [&](const QJsonValue& v) { return r.integer(v); });
    saved.stackFree
        = r.optional<GridPoint>(o.value(u"stackFree"), [&](const QJsonValue& v) { return r.point(v); });
    // Placements and stack are read without optional(), so a file lacking either key is refused,
    // even if the list would have been empty.
    saved.placements = r.placements(o.value(u"placements"));
    for (const QJsonValue& v : r.array(o.value(u"stack")))
        saved.stack.append(CardID(r.string(v)));
    // The spread may be absent, but once it is present its "members" array is required.
    saved.spread = r.optional<SavedSpread>(o.value(u"spread"),
        [&](const QJsonValue& v) { return SavedSpread {r.placements(r.object(v).value(u"members"))}; });
    // Colour names stay plain strings here. An unknown name therefore does not fail the file; the
    // Desk constructor deals that card a colour instead.
    saved.colors = r.optional<QList<SavedCardColor>>(o.value(u"colors"), [&](const QJsonValue& v) {
        QList<SavedCardColor> list;
        for (const QJsonValue& item : r.array(v)) {
            const QJsonObject c = r.object(item);
            list.append(SavedCardColor {CardID(r.string(c.value(u"card"))), r.string(c.value(u"color"))});
        }
        return list;
    });
    saved.colorsShown
        = r.optional<bool>(o.value(u"colorsShown"), [&](const QJsonValue& v) { return r.boolean(v); });
    saved.lastColorDealt
        = r.optional<QString>(o.value(u"lastColorDealt"), [&](const QJsonValue& v) { return r.string(v); });
    // This field is a plain list and not an optional, so absence is tested by hand. Passing an
    // absent value straight to array() would fail every file without the key.
    if (const QJsonValue v = o.value(u"written"); !Reader::isAbsent(v)) {
        for (const QJsonValue& item : r.array(v)) {
            const QJsonObject w = r.object(item);
            saved.written.append(SavedWritten {CardID(r.string(w.value(u"card"))),
                r.integer(w.value(u"size")), r.string(w.value(u"sha256"))});
        }
    }
    if (r.failed)
        return std::nullopt;
    return saved;
}

// A card can be named in several lists, such as placements and colours, and f is called for each
// mention, so it must give the same answer each time. A new field that holds a CardID needs its
// own loop here, or it would keep the old form of reference.
SavedDesk SavedDesk::mapped(const std::function<CardID(const CardID&)>& f) const
{
    SavedDesk copy = *this;
    for (SavedPlacement& p : copy.placements)
        p.card = f(p.card);
    for (CardID& id : copy.stack)
        id = f(id);
    if (copy.spread) {
        for (SavedPlacement& p : copy.spread->members)
            p.card = f(p.card);
    }
    if (copy.colors) {
        for (SavedCardColor& c : *copy.colors)
            c.card = f(c.card);
    }
    for (SavedWritten& w : copy.written)
        w.card = f(w.card);
    return copy;
}

namespace {

// Fills at most one of slot and free. Without a place it fills neither, which marks a spread
// member that has no home.
SavedPlacement placementAt(const CardID& id, const std::optional<Place>& place)
{
    SavedPlacement p;
    p.card = id;
    if (place) {
        if (auto slot = place->asSlot())
            p.slot = slot->index;
        else
            p.free = place->asFree();
    }
    return p;
}

} // namespace

SavedDesk Desk::saved() const
{
    SavedDesk saved;
    saved.version = SavedDesk::currentVersion;
    if (auto slot = m_stackPlace.asSlot())
        saved.stackSlot = slot->index;
    else
        saved.stackFree = m_stackPlace.asFree();
    // The desktop's order is kept, since the constructor rebuilds the list in this order and stops
    // at the card limit.
    for (const PoppedCard& p : m_popped)
        saved.placements.append(placementAt(p.card.id, p.place));
    for (const Card& card : m_stack)
        saved.stack.append(card.id);
    if (m_spreadSet) {
        // The map is keyed in code-point order.
        SavedSpread spread;
        for (auto it = m_spreadSet->homes.cbegin(); it != m_spreadSet->homes.cend(); ++it)
            spread.members.append(placementAt(it.key(), it.value().place));
        saved.spread = spread;
    }
    // Sorting by identity keeps the colour list the same when a card merely moves between the
    // desktop and the stack.
    QList<Card> all = poppedCards() + m_stack;
    std::sort(all.begin(), all.end(), [](const Card& a, const Card& b) { return a.id < b.id; });
    QList<SavedCardColor> colors;
    for (const Card& card : all)
        colors.append(SavedCardColor {card.id, CardColors::rawValue(card.color)});
    saved.colors = colors;
    saved.colorsShown = m_colorsShown;
    if (m_dealer.last)
        saved.lastColorDealt = CardColors::rawValue(*m_dealer.last);
    return saved;
}

// Rebuilds a desk in which each note becomes exactly one card, on the desktop or in the stack,
// whatever the saved arrangement says. Entries that name no note are dropped, and cards that
// cannot have their saved place fall through to the stack.
Desk::Desk(const NoteMap& notes, const SavedDesk& given, GridShape shape, ColorDealer dealer)
    : m_dealer(dealer)
{
    // Versions 0 and 1 kept no arrangement this program can use.
    const SavedDesk saved = given.version > 1 ? given : SavedDesk();

    const std::optional<CardColor> lastFromFile
        = saved.lastColorDealt ? CardColors::named(*saved.lastColorDealt) : std::nullopt;
    // Set before the loop below deals any colour, so that the dealer already holds the file's last
    // colour by then.
    if (lastFromFile)
        m_dealer.last = lastFromFile;

    // Only the first colour entry of each card counts, even when its name is unknown.
    QMap<CardID, std::optional<CardColor>> savedColors;
    if (saved.colors) {
        for (const SavedCardColor& c : *saved.colors) {
            if (!savedColors.contains(c.card))
                savedColors.insert(c.card, CardColors::named(c.color));
        }
    }
    QMap<CardID, CardColor> colors;
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        // value() gives an empty optional for a card without an entry, so that card and one with
        // an unknown colour name are both dealt a new colour.
        const std::optional<CardColor> savedColor = savedColors.value(it.key());
        if (savedColor) {
            colors.insert(it.key(), *savedColor);
            // Without a usable last colour in the file, the saved colours stand in for it: if the
            // first note has a saved clay and the second has none, the dealer's last colour is
            // clay when the second is dealt.
            if (!lastFromFile)
                m_dealer.last = savedColor;
        } else {
            colors.insert(it.key(), m_dealer.deal());
        }
    }
    // The identity must be in notes, or value() would quietly give a default note and colour. Each
    // caller tests that first.
    const auto card = [&](const CardID& id) { return Card {id, notes.value(id), colors.value(id)}; };

    QSet<Slot> taken;
    // A free point wins when both places are saved, and it reserves no slot. A missing or unusable
    // slot becomes 7: 19 is kept, while 20 and -1 both give 7. The range is tested before the cast
    // to int, so a huge number cannot wrap into it.
    if (saved.stackFree) {
        m_stackPlace = Place::free(*saved.stackFree);
    } else {
        const Slot slot {
            saved.stackSlot && *saved.stackSlot >= 0 && *saved.stackSlot < 20 ? int(*saved.stackSlot) : 7};
        m_stackPlace = Place::slot(slot);
        taken.insert(slot);
    }

    QSet<CardID> out;
    for (const SavedPlacement& p : saved.placements) {
        // The standard grid's limit applies here, not that of the given shape, since the saved
        // slots are numbers in the standard grid. Cards past the limit go to the stack.
        if (m_popped.size() >= GridShape(GridShape::standard).cardLimit())
            break;
        if (!notes.contains(p.card) || out.contains(p.card))
            continue;
        if (p.free) {
            m_popped.append(PoppedCard {card(p.card), Place::free(*p.free)});
        } else if (p.slot && *p.slot >= 0 && *p.slot < 20 && !taken.contains(Slot {int(*p.slot)})) {
            const Slot slot {int(*p.slot)};
            taken.insert(slot);
            m_popped.append(PoppedCard {card(p.card), Place::slot(slot)});
        } else {
            // Leaves before the card is entered in out, so a card whose slot is out of range or
            // taken is still picked up by the stack below. If two cards claim slot 3, the first
            // gets it and the second is stacked.
            continue;
        }
        out.insert(p.card);
    }

    QSet<CardID> stacked;
    const auto stackCard = [&](const CardID& id) {
        if (notes.contains(id) && !out.contains(id) && !stacked.contains(id)) {
            stacked.insert(id);
            m_stack.append(card(id));
        }
    };
    // Saved order first, then every note still without a card, such as one added since the file
    // was written. Those land at the bottom, as the list runs from the top down.
    for (const CardID& id : saved.stack)
        stackCard(id);
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        stackCard(it.key());

    if (saved.spread) {
        SpreadSet set;
        QSet<CardID> seen;
        for (const SavedPlacement& p : saved.spread->members) {
            if (!notes.contains(p.card) || seen.contains(p.card))
                continue;
            // Marked before its home is looked at, so the first entry decides: a member whose
            // first entry has slot 20 is left out, even if a later entry is good. Homes may
            // coincide with each other or with taken slots; putBackPlan() settles such clashes.
            seen.insert(p.card);
            if (p.free)
                set.homes.insert(p.card, SpreadSet::Home::at(Place::free(*p.free)));
            else if (!p.slot)
                set.homes.insert(p.card, SpreadSet::Home::unplaced());
            else if (*p.slot >= 0 && *p.slot < 20)
                set.homes.insert(p.card, SpreadSet::Home::at(Place::slot(Slot {int(*p.slot)})));
        }
        // An empty set must not be stored, since spreadButton() takes the mere presence of a set
        // to mean there is a spread.
        if (!set.homes.isEmpty())
            m_spreadSet = set;
    }

    m_colorsShown = saved.colorsShown.value_or(true);
    m_selection = 0;
    // The places above were checked against the standard grid, so the desk starts in that shape
    // and fit() is given the real one last, when the cards, stack and spread are all in place.
    m_shape = GridShape::standard;
    fit(shape);
}

} // namespace pinwick
