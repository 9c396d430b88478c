/*
 * Takes a snapshot of the desk's stacked cards and answers questions about it by row index or card
 * id. of() fills the rows, the current card and the dots once; later changes to the desk do not
 * reach them. Lookups by id go through indexOf, a linear search that gives -1 for an unlisted
 * card.
 */
#include "stack/Arrangement.h"

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

QString place(qsizetype index, qsizetype count)
{
    // The index counts from 0 and the spoken place from 1: index 2 of 7 rows reads "3 of 7".
    return QString::number(index + 1) + u" of "_s + QString::number(count);
}

} // namespace

Arrangement Arrangement::of(const Desk& desk, bool colorsSetting)
{
    const StackFace face = desk.stackFace(colorsSetting);
    Arrangement result;
    result.rows = face.stacked;
    if (face.selected)
        result.current = face.selected->id;
    if (face.colors == ColorsLook::shown) {
        // Dots are keyed by card id, so they need not follow the order of rows; a row without an
        // entry simply has no dot.
        for (const Card& card : desk.stack())
            result.dots.insert(card.id, card.color);
    }
    return result;
}

qsizetype Arrangement::indexOf(const CardID& id) const
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id)
            return i;
    }
    return -1;
}

std::optional<CardColor> Arrangement::dot(qsizetype row) const
{
    const auto found = dots.constFind(rows.at(row).id);
    if (found == dots.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> Arrangement::Nudge::refusal() const
{
    switch (which) {
    case Case::atTop:
        return u"Already at the top"_s;
    case Case::atBottom:
        return u"Already at the bottom"_s;
    case Case::move:
    case Case::notFound:
        break;
    }
    return std::nullopt;
}

// Only reports the outcome and moves nothing. In five rows, index 4 stepping up gives move(3) and
// stepping down gives atBottom. A lone row is refused both ways.
Arrangement::Nudge Arrangement::nudge(const CardID& id, Step step) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return Nudge::notFound();
    if (step == Step::down)
        return i == rows.size() - 1 ? Nudge::atBottom() : Nudge::move(i + 1);
    return i == 0 ? Nudge::atTop() : Nudge::move(i - 1);
}

std::optional<QString> Arrangement::spokenPlace(const CardID& id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return place(i, rows.size());
}

QString Arrangement::spokenRow(qsizetype row) const
{
    const StackRow& r = rows.at(row);
    QString text = r.title + u", "_s + place(row, rows.size());
    // An empty current equals no id, so no row is called current while the blank page shows.
    if (current == r.id)
        text += u", current card"_s;
    return text;
}

} // namespace pinwick
