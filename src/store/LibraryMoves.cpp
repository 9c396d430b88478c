// Moving card files between the desk, the shelves and the Trash, in batches.

#include "store/Library.h"

#include "fs/Folders.h"
#include "store/CardFileName.h"
#include "store/CardFiles.h"

#include <cerrno>

namespace pinwick {

using namespace cardfiles;

bool Library::listed(Shelf shelf, MoveBatch& batch)
{
    auto found = batch.m_listed.find(shelf);
    if (found == batch.m_listed.end())
        found = batch.m_listed.insert(shelf, cardNamesIn(shelf).has_value());
    return *found;
}

std::variant<Library::Source, StayReason> Library::source(const FileMove& move, MoveBatch& batch)
{
    FileSystem& fs = *m_options.files;
    if (const auto* top = std::get_if<CardFile::Top>(&move.file.where)) {
        // Whether the file is still there is asked only when its move fails (moveOne).
        const auto entry = m_filesOnDisk.constFind(top->id);
        if (entry == m_filesOnDisk.constEnd())
            return StayReason::of(StayReason::Case::gone);
        return Source {path(entry->fileName), entry->fileName, entry->note, entry->stamp};
    }
    if (const auto* shelved = std::get_if<CardFile::Shelved>(&move.file.where)) {
        if (!listed(shelved->shelf, batch))
            return StayReason::shelfUnreadable(shelved->shelf);
        const QString file = shelfFolder(shelved->shelf) + u'/' + shelved->fileName;
        // A file whose stamp is the one its note was last read or moved in under holds that note.
        if (const auto status = fs.status(file, Follow::links); status.ok()) {
            const KnownNotes& known = m_shelfNotes[shelved->shelf];
            const auto same = known.constFind(shelved->fileName);
            const Stamp stamp = Stamp::of(*status);
            if (same != known.constEnd() && same->stamp == stamp)
                return Source {file, shelved->fileName, same->note, stamp};
        }
        // Read first; only a read that fails asks whether anything is there.
        const auto text = fs.readText(file, largestCardFile);
        if (!text.ok())
            return StayReason::of(fs.exists(file) ? StayReason::Case::failed : StayReason::Case::gone);
        return Source {file, shelved->fileName, Note::fromMarkdown(*text)};
    }
    const auto& trashed = std::get<CardFile::Trashed>(move.file.where);
    const auto text = fs.readText(trashed.path, largestCardFile);
    if (text.ok())
        return Source {trashed.path, trashed.fileName, Note::fromMarkdown(*text)};
    if (!move.note)
        return StayReason::of(StayReason::Case::gone);
    return Source {trashed.path, trashed.fileName, *move.note};
}

std::optional<StayReason> Library::carry(
    const FileMove& move, const Source& source, const QString& destination, MoveBatch& batch)
{
    FileSystem& fs = *m_options.files;
    const bool fromTrash = std::holds_alternative<CardFile::Trashed>(move.file.where);
    // Out of the Trash, its .trashinfo goes too. Other renames are synced once for the batch.
    const FsStatus moved = fromTrash ? fs.restoreFromTrash(source.path, destination)
                                     : fs.renameWithoutReplacing(source.path, destination, Sync::later);
    if (!fromTrash && moved.ok())
        batch.m_unsynced << parentOf(source.path) << parentOf(destination);
    if (moved.ok())
        return std::nullopt;
    if (std::holds_alternative<CardFile::Top>(move.file.where) && !fs.exists(source.path))
        return StayReason::of(StayReason::Case::gone);
    if (moved.code() == EEXIST)
        return StayReason::of(StayReason::Case::nameTaken);
    const QString stem = stemOf(source.fileName);
    if (fromTrash) {
        // The file is no longer in the Trash (or cannot leave it): write the note back.
        const FsStatus wrote = fs.createWithoutReplacing(destination, bytesOf(source.note));
        if (wrote.ok())
            return std::nullopt;
        if (wrote.code() == EEXIST)
            return StayReason::of(StayReason::Case::nameTaken);
        logFailure(QStringLiteral("Could not write ") + stem + QStringLiteral(".md back from the Trash: ")
            + wrote.description());
        return StayReason::of(StayReason::Case::failed);
    }
    logFailure(QStringLiteral("Could not move ") + stem + QStringLiteral(".md: ") + moved.description());
    return StayReason::of(StayReason::Case::failed);
}

QMultiHash<QString, QString>& Library::namesIn(const QString& folder, MoveBatch& batch)
{
    auto found = batch.m_names.find(folder);
    if (found != batch.m_names.end())
        return *found;
    QMultiHash<QString, QString> names;
    // Unlisted, nothing counts as a twin; the rename still never replaces a file.
    if (const auto listing = m_options.files->list(folder); listing.ok()) {
        names.reserve(listing->entries.size());
        for (const DirEntry& entry : listing->entries) {
            if (isCardName(entry.name))
                names.insert(stemOf(entry.name), entry.name);
        }
    }
    return *batch.m_names.insert(folder, std::move(names));
}

bool Library::holdsTwin(const QString& folder, const Source& source, MoveBatch& batch)
{
    // "Plans.MD" beside "Plans.md" would be one stem, so one card: only one of
    // the two would ever be listed, and the colours of both would mix. The
    // folder is looked at once per batch; the name itself is left to the
    // rename, which never replaces a file.
    const QMultiHash<QString, QString>& names = namesIn(folder, batch);
    for (auto it = names.constFind(stemOf(source.fileName));
         it != names.constEnd() && it.key() == stemOf(source.fileName); ++it) {
        if (*it != source.fileName && folder + u'/' + *it != source.path)
            return true;
    }
    return false;
}

QMap<QString, CardColor>& Library::colorsOf(Shelf shelf, ColorCache& cache)
{
    auto found = cache.find(shelf);
    if (found == cache.end())
        found = cache.insert(shelf, readColors(shelf));
    return *found;
}

Library::MoveResult Library::moveOne(const FileMove& move, MoveBatch& batch)
{
    ColorCache& cache = batch.m_colors;
    if (m_folderUnread)
        return StayReason::of(StayReason::Case::folderUnread);
    auto found = source(move, batch);
    if (const auto* reason = std::get_if<StayReason>(&found))
        return *reason;
    const Source src = std::get<Source>(std::move(found));
    const QString stem = stemOf(src.fileName);

    std::optional<CardColor> kept;
    const auto* fromShelf = std::get_if<CardFile::Shelved>(&move.file.where);
    if (fromShelf) {
        const auto& colors = colorsOf(fromShelf->shelf, cache);
        if (colors.contains(stem))
            kept = colors.value(stem);
    }
    // A desk card whose file is gone stays for that reason, whatever else stood in its way.
    const bool fromDesk = std::holds_alternative<CardFile::Top>(move.file.where);
    const auto stays = [&](StayReason reason) -> MoveResult {
        if (fromDesk && !m_options.files->exists(src.path))
            return StayReason::of(StayReason::Case::gone);
        return reason;
    };

    CardFile now;
    if (move.to.isTrash()) {
        const auto trashed = m_options.files->moveToTrash(src.path);
        if (!trashed.ok()) {
            if (fromDesk && !m_options.files->exists(src.path))
                return StayReason::of(StayReason::Case::gone);
            logFailure(QStringLiteral("Could not move ") + stem + QStringLiteral(".md to the Trash: ")
                + trashed.status().description());
            return StayReason::of(StayReason::Case::failed);
        }
        now = CardFile::trashed(*trashed, src.fileName);
    } else if (move.to.pileCase()->isCurrent()) {
        const CardID id = CardFileName::parse(stem).id;
        if (m_filesOnDisk.contains(id))
            return stays(StayReason::of(StayReason::Case::alreadyCurrent));
        if (holdsTwin(m_folder, src, batch))
            return stays(StayReason::of(StayReason::Case::nameTaken));
        if (auto reason = carry(move, src, path(src.fileName), batch))
            return *reason;
        // A rename keeps the stamp the source had.
        std::optional<Stamp> stamp = src.stamp;
        if (!stamp) {
            if (const auto arrived = m_options.files->status(path(src.fileName), Follow::links); arrived.ok())
                stamp = Stamp::of(*arrived);
        }
        m_filesOnDisk.insert(id, CardOnDisk {stem, src.fileName, src.note, stamp});
        if (const auto away = m_stemsAway.constFind(id); away != m_stemsAway.constEnd()) {
            if (!m_stems.contains(id))
                m_stems.insert(id, *away);
            m_stemsAway.erase(away);
        }
        m_arriving.insert(id);
        // Kept as a whole record would be, one card at a time.
        m_recorded->insert(id);
        now = CardFile::top(id);
    } else {
        const Shelf target = *move.to.pileCase()->shelfCase();
        auto made = batch.m_made.find(target);
        if (made == batch.m_made.end())
            made = batch.m_made.insert(target, makeFolder(target));
        if (!*made)
            return stays(StayReason::shelfUnreadable(target));
        if (holdsTwin(shelfFolder(target), src, batch))
            return stays(StayReason::of(StayReason::Case::nameTaken));
        if (auto reason = carry(move, src, shelfFolder(target) + u'/' + src.fileName, batch))
            return *reason;
        // A rename keeps the stamp: the shelf's next listing need not read the file. A file
        // changed outside meanwhile has another stamp and is read.
        if (src.stamp)
            m_shelfNotes[target].insert(src.fileName, {*src.stamp, src.note});
        // The shelf's list takes the card as its listing would find it.
        if (auto& memo = m_shelfLists[target];
            memo && !(src.stamp && memo->add(src.fileName, *src.stamp, src.note, target)))
            memo.reset();
        auto& colors = colorsOf(target, cache);
        if (const auto color = move.color ? move.color : kept)
            colors.insert(stem, *color);
        else
            colors.remove(stem);
        now = CardFile::shelved(target, src.fileName);
    }

    // The batch's view of the folders follows its own moves.
    const auto names = [&](const QString& folder) {
        const auto found = batch.m_names.find(folder);
        return found == batch.m_names.end() ? nullptr : &*found;
    };
    if (auto* from = names(parentOf(src.path)))
        from->remove(stem, src.fileName);
    if (!move.to.isTrash()) {
        const QString folder
            = move.to.pileCase()->isCurrent() ? m_folder : shelfFolder(*move.to.pileCase()->shelfCase());
        if (auto* to = names(folder))
            to->insert(stem, src.fileName);
    }
    if (const auto* top = std::get_if<CardFile::Top>(&move.file.where)) {
        if (const auto known = m_stems.constFind(top->id); known != m_stems.constEnd())
            m_stemsAway.insert(top->id, *known);
        m_filesOnDisk.remove(top->id);
        m_arriving.remove(top->id);
        m_recorded->remove(top->id);
    }
    if (fromShelf) {
        auto found = cache.find(fromShelf->shelf);
        if (found != cache.end())
            found->remove(stem);
        if (auto memo = m_shelfLists.find(fromShelf->shelf);
            memo != m_shelfLists.end() && *memo && !(*memo)->take(src.fileName))
            memo->reset();
    }
    return FileMoved {now, src.note, kept};
}

QList<Library::MoveResult> Library::move(const QList<FileMove>& moves)
{
    MoveBatch batch;
    const QList<MoveResult> results = moveSome(batch, moves);
    finishMove(batch);
    // The caller puts the arrivals on the desk before its next save.
    for (const MoveResult& result : results) {
        if (const auto* moved = std::get_if<FileMoved>(&result)) {
            if (const auto* top = std::get_if<CardFile::Top>(&moved->file.where))
                m_arriving.remove(top->id);
        }
    }
    return results;
}

QList<Library::MoveResult> Library::moveSome(MoveBatch& batch, const QList<FileMove>& moves)
{
    QList<MoveResult> results;
    results.reserve(moves.size());
    for (const FileMove& m : moves)
        results.append(moveOne(m, batch));
    m_mark = 0;
    return results;
}

void Library::syncMoves(MoveBatch& batch)
{
    for (const QString& folder : std::as_const(batch.m_unsynced))
        m_options.files->syncFolder(folder);
    batch.m_unsynced.clear();
}

void Library::finishMove(MoveBatch& batch)
{
    syncMoves(batch);
    for (auto it = batch.m_colors.constBegin(); it != batch.m_colors.constEnd(); ++it) {
        const auto names = batch.m_names.constFind(shelfFolder(it.key()));
        writeColors(it.value(), it.key(), names != batch.m_names.constEnd() ? &*names : nullptr);
    }
    batch.m_colors.clear();
}

void Library::arrivalsTaken(const QList<CardID>& ids)
{
    for (const CardID& id : ids)
        m_arriving.remove(id);
}

} // namespace pinwick
