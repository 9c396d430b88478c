// The shelves: their listings, kept up with the store's own moves, and their colour files.

#include "store/Library.h"

#include "store/CardFileName.h"
#include "store/CardFiles.h"
#include "store/ShelfColors.h"
#include "store/SidecarVersion.h"
#include "text/Text.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace pinwick {

using namespace cardfiles;

namespace {

// Milliseconds as the file's status gives them, rounded down.
qint64 editedMs(qint64 ns)
{
    const qint64 seconds = ns / 1000000000 - (ns % 1000000000 < 0 ? 1 : 0);
    return seconds * 1000 + (ns - seconds * 1000000000) / 1000000;
}

// The identity a stem claims as a program-made name, if it does.
std::optional<CardID> claimOf(const QString& stem)
{
    CardFileName::Parsed parsed = CardFileName::parse(stem);
    return parsed.isPinwickNamed ? std::optional(std::move(parsed.id)) : std::nullopt;
}

} // namespace

QString Library::shelfFolder(Shelf shelf) const
{
    return m_folder + u'/' + folderName(shelf);
}

QString Library::colorsPath(Shelf shelf) const
{
    return shelfFolder(shelf) + u'/' + colorsName;
}

std::optional<Library::ShelfList> Library::ShelfList::of(
    const Listing& listing, const Files& files, Shelf shelf)
{
    ShelfList memo;
    memo.stamps.reserve(listing.entries.size());
    memo.stems.reserve(listing.entries.size());
    for (const DirEntry& entry : listing.entries) {
        if (!isCardName(entry.name))
            continue;
        if (!entry.status)
            return std::nullopt;
        memo.stamps.insert(entry.name, Stamp::of(*entry.status));
        memo.stems.insert(stemOf(entry.name));
    }
    memo.keys.reserve(files.size());
    memo.ids.reserve(files.size());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (!it->stamp)
            return std::nullopt;
        if (const auto claim = claimOf(it->stem); claim && *claim != it.key())
            memo.contested.insert(*claim);
        const Key key {editedMs(it->stamp->modifiedNs), it.key()};
        memo.ids.insert(it.key());
        memo.keys.insert(it->fileName, key);
        memo.cards.emplace(key, PileCard {it.key(), CardFile::shelved(shelf, it->fileName), it->note});
    }
    return memo;
}

bool Library::ShelfList::matches(const Listing& listing) const
{
    qsizetype seen = 0;
    for (const DirEntry& entry : listing.entries) {
        if (!isCardName(entry.name))
            continue;
        const auto known = stamps.constFind(entry.name);
        if (!entry.status || known == stamps.constEnd() || *known != Stamp::of(*entry.status))
            return false;
        ++seen;
    }
    return seen == stamps.size();
}

bool Library::ShelfList::add(const QString& fileName, const Stamp& stamp, const Note& note, Shelf shelf)
{
    const QString stem = stemOf(fileName);
    const std::optional<CardID> claim = claimOf(stem);
    const CardID id = claim.value_or(CardID(stem));
    // A twin, or an identity another stem has (or gives up to a bare one): settled by a whole build.
    if (stems.contains(stem) || ids.contains(id) || contested.contains(id))
        return false;
    const Key key {editedMs(stamp.modifiedNs), id};
    if (!cards.emplace(key, PileCard {id, CardFile::shelved(shelf, fileName), note}).second)
        return false;
    stamps.insert(fileName, stamp);
    stems.insert(stem);
    ids.insert(id);
    keys.insert(fileName, key);
    list.reset();
    return true;
}

bool Library::ShelfList::take(const QString& fileName)
{
    const auto key = keys.constFind(fileName);
    if (key == keys.constEnd())
        return false;
    const QString stem = stemOf(fileName);
    if (const auto claim = claimOf(stem); claim && contested.contains(*claim))
        return false;
    ids.remove(key->second);
    cards.erase(*key);
    keys.erase(key);
    stamps.remove(fileName);
    stems.remove(stem);
    list.reset();
    return true;
}

const PileList& Library::ShelfList::ordered()
{
    if (!list) {
        QList<PileCard> ordered;
        ordered.reserve(qsizetype(cards.size()));
        for (const auto& [key, card] : cards)
            ordered.append(card);
        list = PileList::of(std::move(ordered));
    }
    return *list;
}

PileList Library::list(Shelf shelf)
{
    const QString folder = shelfFolder(shelf);
    if (!m_options.files->exists(folder)) {
        // Made by a move, it holds what the move brought.
        m_shelfLists[shelf] = ShelfList();
        return PileList::of({});
    }
    const auto listing = m_options.files->listWithStatus(folder);
    if (!listing.ok())
        return PileList::unreadableList();
    // Listed again with every card file as the store last saw it (our own moves among them), the
    // shelf is the same list: a folder report costs a listing, not the reading and ordering of every
    // card again.
    auto& memo = m_shelfLists[shelf];
    if (memo && memo->matches(*listing))
        return memo->ordered();
    memo.reset();
    bool allRead = true;
    const Files read = readListed(folder, *listing, nullptr, &m_shelfNotes[shelf], &allRead);
    // A file that could not be read is tried again by the next listing, whatever its stamp.
    if (allRead) {
        memo = ShelfList::of(*listing, read, shelf);
        if (memo)
            return memo->ordered();
    }
    QList<std::pair<PileCard, qint64>> cards;
    cards.reserve(read.size());
    for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
        const qint64 edited
            = it->stamp ? editedMs(it->stamp->modifiedNs) : std::numeric_limits<qint64>::min();
        cards.append({PileCard {it.key(), CardFile::shelved(shelf, it->fileName), it->note}, edited});
    }
    return PileList::of(PileList::newestFirst(std::move(cards)));
}

std::optional<QSet<QString>> Library::cardNamesIn(Shelf shelf)
{
    const auto listing = m_options.files->list(shelfFolder(shelf));
    if (!listing.ok())
        return std::nullopt;
    QSet<QString> names;
    for (const DirEntry& entry : listing->entries) {
        if (isCardName(entry.name))
            names.insert(entry.name);
    }
    return names;
}

bool Library::makeFolder(Shelf shelf)
{
    const QString folder = shelfFolder(shelf);
    const auto status = m_options.files->status(folder, Follow::links);
    if (status.ok())
        return status->kind == EntryKind::folder && cardNamesIn(shelf).has_value();
    // Only inside a notes folder that is there: never make it again from here.
    FsStatus made
        = m_options.files->exists(m_folder) ? m_options.files->makeFolder(folder) : FsStatus::failure(ENOENT);
    if (!made.ok()) {
        logFailure(QStringLiteral("Could not create ") + folder + QStringLiteral(": ") + made.description());
        return false;
    }
    return true;
}

const Library::ColorFile& Library::colorFile(Shelf shelf, const QByteArray& bytes)
{
    // A large shelf's file is read back as it was written: parsed once, not at every look.
    ColorFile& file = m_colorFiles[shelf];
    if (!file.parsed || file.bytes != bytes)
        file = {bytes, sidecarVersion(bytes), ShelfColors::decoded(bytes), true};
    return file;
}

QMap<QString, CardColor> Library::readColors(Shelf shelf)
{
    QMap<QString, CardColor> colors;
    const auto bytes = m_options.files->read(colorsPath(shelf), largestListFile);
    if (!bytes.ok())
        return colors;
    const auto& decoded = colorFile(shelf, *bytes).decoded;
    if (!decoded)
        return colors;
    for (const SavedCardColor& entry : decoded->colors) {
        if (colors.contains(entry.card.rawValue))
            continue;
        if (const auto color = CardColors::named(entry.color))
            colors.insert(entry.card.rawValue, *color);
    }
    return colors;
}

void Library::writeColors(
    const QMap<QString, CardColor>& colors, Shelf shelf, const QMultiHash<QString, QString>* names)
{
    const auto bytes = m_options.files->read(colorsPath(shelf), largestListFile);
    const ColorFile* data = bytes.ok() ? &colorFile(shelf, *bytes) : nullptr;
    if (data && data->version && *data->version > ShelfColors::currentVersion)
        return;
    // The stems in the folder: as the batch's own listing followed them, or listed now.
    std::optional<QSet<QString>> listed;
    if (!names) {
        const auto cards = cardNamesIn(shelf);
        if (!cards)
            return;
        listed.emplace();
        for (const QString& name : *cards)
            listed->insert(stemOf(name));
    }
    const auto inFolder
        = [&](const QString& stem) { return names ? names->contains(stem) : listed->contains(stem); };

    ShelfColors updated;
    updated.colors.reserve(colors.size());
    for (auto it = colors.constBegin(); it != colors.constEnd(); ++it) {
        if (inFolder(it.key()))
            updated.colors.append({CardID(it.key()), CardColors::rawValue(it.value())});
    }
    // The map's own order is code-point order but where characters beyond U+FFFF meet others.
    const auto byStem = [](const SavedCardColor& a, const SavedCardColor& b) {
        return text::codePointLess(a.card.rawValue, b.card.rawValue);
    };
    if (!std::is_sorted(updated.colors.begin(), updated.colors.end(), byStem))
        std::sort(updated.colors.begin(), updated.colors.end(), byStem);

    const std::optional<ShelfColors> old = data ? data->decoded : std::nullopt;
    if (old && *old == updated)
        return;
    // No empty file is made where there was none.
    if (!old && updated.colors.isEmpty())
        return;
    const QByteArray encoded = updated.encoded();
    const FsStatus wrote = m_options.files->writeAtomically(colorsPath(shelf), encoded);
    if (!wrote.ok()) {
        logFailure(QStringLiteral("Could not save ") + folderName(shelf) + QStringLiteral("'s colors: ")
            + wrote.description());
        return;
    }
    m_colorFiles[shelf] = {encoded, updated.version, updated, true};
}

} // namespace pinwick
