/*
 * Names the shelf folders, strips card file names to stems, hashes the location types consistently
 * with their defaulted equality, and orders cards by edit time through a list of positions.
 */
#include "store/Pile.h"

#include "text/Text.h"

#include <algorithm>
#include <numeric>

namespace pinwick {

QString folderName(Shelf shelf)
{
    return shelf == Shelf::backlog ? QStringLiteral("Backlog") : QStringLiteral("Archive");
}

namespace {

QString withoutExtension(const QString& fileName)
{
    // Any case of the ending is cut, so "notes.MD" and "notes.md" both give "notes"; a name
    // without it comes back whole.
    return fileName.endsWith(QLatin1StringView(".md"), Qt::CaseInsensitive) ? fileName.chopped(3) : fileName;
}

} // namespace

QString CardFile::Shelved::stem() const
{
    return withoutExtension(fileName);
}

QString CardFile::Trashed::stem() const
{
    return withoutExtension(fileName);
}

size_t qHash(const Pile& pile, size_t seed) noexcept
{
    // The desk hashes as 0, backlog as 1 and archive as 2, so no shelf shares the desk's value.
    return ::qHash(pile.shelfCase() ? int(*pile.shelfCase()) + 1 : 0, seed);
}

size_t qHash(const Location& location, size_t seed) noexcept
{
    return location.pileCase() ? qHash(*location.pileCase(), seed + 1) : ::qHash(-1, seed);
}

size_t qHash(const CardFile& file, size_t seed) noexcept
{
    if (const auto* top = std::get_if<CardFile::Top>(&file.where))
        return qHash(top->id, seed);
    if (const auto* shelved = std::get_if<CardFile::Shelved>(&file.where))
        return qHashMulti(seed, int(shelved->shelf), shelved->fileName);
    const auto& trashed = std::get<CardFile::Trashed>(file.where);
    return qHashMulti(seed, trashed.path, trashed.fileName);
}

QList<PileCard> PileList::newestFirst(QList<std::pair<PileCard, qint64>> cards)
{
    // Sorts positions rather than moving whole cards about.
    QList<qsizetype> order(cards.size());
    std::iota(order.begin(), order.end(), 0);
    // The comparison reads cards by position, so they must stay in place until sorting ends. Times
    // 5, 9, 5 with identities b, c, a give positions 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&cards](qsizetype i, qsizetype j) {
        const auto& a = cards.at(i);
        const auto& b = cards.at(j);
        if (a.second != b.second)
            return a.second > b.second;
        return a.first.id < b.first.id;
    });
    QList<PileCard> result;
    result.reserve(cards.size());
    // Each position occurs once, so no card is moved from twice.
    for (qsizetype i : order)
        result.append(std::move(cards[i].first));
    return result;
}

} // namespace pinwick
