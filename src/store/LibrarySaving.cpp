// Saving the desk: each card to its file, and the arrangement beside them.

#include "store/Library.h"

#include "model/FilePatch.h"
#include "store/CardFileName.h"
#include "store/CardFiles.h"

#include "text/Text.h"

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace pinwick {

using namespace cardfiles;

namespace {

// The files a card was saved as, with the one it was last read or saved as: an edit undone writes
// its lines as they were. The first (the file as read) and the latest few are kept.
QStringList savedBefore(const Note& last)
{
    QStringList files = last.earlier;
    if (last.source.isEmpty() || (!files.isEmpty() && files.last() == last.source))
        return files;
    files.append(last.source);
    constexpr qsizetype kept = 8;
    if (files.size() > kept)
        files.removeAt(1);
    // A long card keeps fewer: each stays in memory, with what it reads as once a save needed it.
    constexpr qsizetype most = 1 << 20;
    qsizetype total = 0;
    for (const QString& file : std::as_const(files))
        total += file.size();
    while (total > most && !files.isEmpty()) {
        const qsizetype drop = files.size() > 1 ? 1 : 0;
        total -= files[drop].size();
        files.removeAt(drop);
    }
    return files;
}

// Marks of settled saves, unique across stores, so that a desk settled by
// one store never passes as settled by another.
std::uint64_t nextMark()
{
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace

void Library::forgetMissingFiles(SavePass& pass)
{
    const auto listing = m_options.files->list(m_folder);
    if (!listing.ok())
        return; // the writes that follow fail and say why
    QSet<QString> names;
    for (const DirEntry& entry : listing->entries)
        names.insert(entry.name);
    for (auto it = m_filesOnDisk.begin(); it != m_filesOnDisk.end();) {
        if (names.contains(it->fileName)) {
            ++it;
            continue;
        }
        m_forgotten.insert(it.key(), it->note);
        it = m_filesOnDisk.erase(it);
        pass.filesChanged = pass.stemsChanged = true;
    }
}

void Library::logSaveFailure(const QString& message, int code)
{
    if (m_saveFailureCode == 0)
        m_saveFailureCode = code;
    logSaveFailure(message);
}

void Library::logSaveFailure(const QString& message)
{
    // A full disk fails every save until space comes back: one line says so.
    if (m_loggedFailures.contains(message))
        return;
    m_loggedFailures.insert(message);
    logFailure(message);
}

Library::OutsideNews Library::takeNews()
{
    return std::exchange(m_news, {});
}

void Library::saveCard(const Card& shown, const Desk& desk, SavePass& pass)
{
    FileSystem& fs = *m_options.files;
    const CardID& id = shown.id;
    auto entry = m_filesOnDisk.find(id);
    if (entry != m_filesOnDisk.end() && entry->wantsOwnFile) {
        moveOutOfConflictCopy(entry, shown, desk, pass);
        return;
    }
    // A kept copy that followed the other side keeps that text while the desk
    // still shows the copy's old one: a save walk in between never writes it back.
    std::optional<Card> followed;
    if (entry != m_filesOnDisk.end() && entry->followedFrom) {
        if (shown.note == *entry->followedFrom) {
            followed = shown;
            followed->note = entry->note;
        } else {
            entry->followedFrom.reset();
        }
    }
    const Card& card = followed ? *followed : shown;
    const Note& note = card.note;
    auto known = m_stems.find(id);
    if (known == m_stems.end())
        known = m_stems.insert(id, {note.header, CardFileName::stem(id, note.header)});
    else if (known->first != note.header)
        *known = {note.header, CardFileName::stem(id, note.header)};
    const QString& stem = known->second;

    if (entry == m_filesOnDisk.end()) {
        // A new card: a file of that name that appeared meanwhile is never replaced.
        pass.stemsChanged = true;
        const QString fileName = stem + QStringLiteral(".md");
        FileStatus written;
        const QByteArray bytes = bytesOf(note);
        recordComing(stem, std::nullopt, bytes, desk);
        const FsStatus wrote = fs.createWithoutReplacing(path(fileName), bytes, &written);
        if (wrote.code() == EEXIST) {
            // Another program's card has the name (another desk's card of the
            // same second): this one takes a name and identity of its own.
            moveAside(m_filesOnDisk.end(), card, desk, nullptr, pass);
            return;
        }
        if (!wrote.ok()) {
            logSaveFailure(
                QStringLiteral("Could not save ") + fileName + QStringLiteral(": ") + wrote.description(),
                wrote.code());
            pass.result = false;
            return;
        }
        auto added = m_filesOnDisk.insert(id, CardOnDisk {stem, fileName, note, Stamp::of(written)});
        this->wrote(*added, bytes, pass);
        pass.filesChanged = true;
        return;
    }
    if (entry->stem == stem && entry->note == note && !entry->lookAgain)
        return;

    // Where the file is now: another program may have renamed it, or put it on a shelf.
    auto now = fs.status(path(entry->fileName), Follow::links);
    if (!now.ok() && now.status().code() == ENOENT) {
        if (const auto moved = findMoved(id, *entry)) {
            if (moved->shelf) {
                followToShelf(entry, *moved, card, desk, pass);
                return;
            }
            entry->fileName = moved->fileName;
            entry->stem = stemOf(moved->fileName);
            now = moved->status;
            pass.stemsChanged = true;
        }
    }

    if (entry->stem != stem) {
        pass.stemsChanged = true;
        const QString fileName = stem + QStringLiteral(".md");
        // A name another file has is tried again only once that file is gone.
        const auto refused = m_refusedRenames.constFind(id);
        const bool stillTaken
            = refused != m_refusedRenames.constEnd() && *refused == stem && fs.exists(path(fileName));
        if (!stillTaken) {
            const FsStatus renamed = fs.renameWithoutReplacing(path(entry->fileName), path(fileName));
            if (renamed.ok()) {
                entry->stem = stem;
                entry->fileName = fileName;
                m_refusedRenames.remove(id);
            } else {
                if (refused == m_refusedRenames.constEnd() || *refused != stem)
                    logSaveFailure(QStringLiteral("Could not rename ") + entry->fileName
                        + QStringLiteral(" to ") + fileName + QStringLiteral(": ") + renamed.description());
                if (renamed.code() == EEXIST)
                    m_refusedRenames.insert(id, stem);
                else
                    // Tried again at the next save, though the save goes on.
                    pass.settled = false;
            }
        }
    }
    if (entry->note == note && !entry->lookAgain)
        return;
    const QString file = path(entry->fileName);
    // The file keeps its form (line ends, front matter, lines left alone).
    QString form = entry->note.source;
    // Changed since we last read or wrote it: its text is someone's too.
    bool met = false;
    if (now.ok() && entry->stamp && *entry->stamp != Stamp::of(*now) && now->size > largestCardFile
        && entry->grown && readGrown(file, now->size, {*entry->grown}).ok()) {
        // Touched or copied over, but the bytes are still the ones written: nobody else's text.
        entry->stamp = Stamp::of(*now);
    }
    if (now.ok() && (!entry->stamp || *entry->stamp != Stamp::of(*now))) {
        const auto onDisk = now->size > largestCardFile ? FsResult<QString>(FsStatus::failure(EFBIG))
                                                        : fs.readText(file, largestCardFile);
        if (!onDisk.ok() && (onDisk.status().code() == EILSEQ || onDisk.status().code() == EFBIG)) {
            // Bytes that are not text, or too many to be a card, are no card and are never written over.
            const QString fileName = entry->fileName;
            moveAside(entry, card, desk, &*now, pass);
            if (onDisk.status().code() == EFBIG && !m_filesOnDisk.contains(id)) {
                m_toldTooLarge.insert(fileName);
                m_news.tooLarge.append({fileName, now->size, id});
            }
            return;
        }
        if (onDisk.ok()) {
            // The same bytes, touched or copied over: the card's history goes on.
            const bool same = *onDisk == entry->note.source;
            const Note theirs = Note::fromMarkdown(*onDisk);
            form = theirs.source;
            if (!meetOutside(id, theirs, *entry, note, desk, pass)) {
                pass.result = false;
                return;
            }
            // The record may have grown.
            entry = m_filesOnDisk.find(id);
            met = !same;
        }
    }
    Note saved = note;
    // What another program changed starts the card's history afresh.
    saved.earlier = met ? QStringList() : savedBefore(entry->note);
    // What the files read as goes with them, for the saves after this one.
    saved.earlierReads = met || !entry->note.earlierReads ? std::make_shared<CardMarkdown::EarlierReads>()
                                                          : entry->note.earlierReads;
    saved.source = std::move(form);
    saved.source = saved.markdown();
    FileStatus written;
    const QByteArray bytes = saved.source.toUtf8();
    recordComing(entry->stem, entry->grown, bytes, desk);
    const FsStatus wrote = writeCardFile(file, entry->fileName, bytes, &written);
    if (!wrote.ok()) {
        // The entry keeps the note it had, under the name it now has.
        logSaveFailure(
            QStringLiteral("Could not save ") + entry->fileName + QStringLiteral(": ") + wrote.description(),
            wrote.code());
        pass.result = false;
        return;
    }
    entry->note = std::move(saved);
    entry->stamp = Stamp::of(written);
    this->wrote(*entry, bytes, pass);
    QList<Written>& recent = m_written[id];
    constexpr qsizetype remembered = 8;
    if (recent.size() == remembered)
        recent.removeFirst();
    recent.append({*entry->stamp, entry->note});
    entry->lookAgain = false;
    entry->missingSince.reset();
    // The version a sync engine moved in over the card's is kept beside it now.
    if (met)
        entry->keepsOwnText = false;
}

FsStatus Library::writeCardFile(
    const QString& file, const QString& fileName, const QByteArray& bytes, FileStatus* written)
{
    FileSystem& fs = *m_options.files;
    // The file a link leads to may be anything (a sync engine may have brought the link): the card
    // takes a file of its own, and the user learns that the linked file no longer follows it.
    std::optional<QString> target;
    if (const auto before = fs.status(file, Follow::noLinks);
        before.ok() && before->kind == EntryKind::link) {
        const auto held = fs.linkTarget(file);
        target = held.ok() ? *held : QString();
    }
    const FsStatus wrote = fs.writeAtomically(file, bytes, written);
    if (wrote.ok() && target)
        m_news.replacedLinks.append({fileName, *target});
    return wrote;
}

void Library::wrote(CardOnDisk& entry, const QByteArray& bytes, SavePass& pass)
{
    std::optional<Grown> grown = Grown::of(bytes);
    if (grown == entry.grown)
        return;
    entry.grown = std::move(grown);
    pass.grownChanged = true;
}

void Library::recordComing(
    const QString& stem, const std::optional<Grown>& before, const QByteArray& bytes, const Desk& desk)
{
    const std::optional<Grown> coming = Grown::of(bytes);
    if (!coming || coming == before)
        return;
    // Written even when this fails: the card's words matter more than knowing its file at the next start.
    m_comingGrown = std::pair(stem, *coming);
    saveArrangement(desk);
    m_comingGrown.reset();
}

bool Library::save(const Desk& desk)
{
    bool settled = false;
    return saveDesk(desk, settled);
}

bool Library::save(Desk& desk)
{
    bool settled = false;
    const bool result = saveDesk(desk, settled);
    if (result && settled) {
        m_mark = nextMark();
        desk.settled(m_mark);
    } else {
        m_mark = 0;
    }
    return result;
}

bool Library::saveDesk(const Desk& desk, bool& settled)
{
    FileSystem& fs = *m_options.files;
    SavePass pass;
    m_onlyArrangementUnsaved = false;
    m_saveFailureCode = 0;
    const auto published = qScopeGuard([this, &pass] {
        if (pass.filesChanged)
            publishRecord();
    });

    if (!fs.exists(m_folder)) {
        if (!createFolder()) {
            m_saveFailureCode = m_createFailureCode;
            return false;
        }
        for (auto it = m_filesOnDisk.cbegin(); it != m_filesOnDisk.cend(); ++it)
            m_forgotten.insert(it.key(), it->note);
        m_filesOnDisk.clear();
        m_savedOnDisk.reset();
        m_sidecarIsNewer = false;
        m_folderUnread = false;
        m_mark = 0;
        pass.filesChanged = true;
        m_folderReplaced = false;
        m_folderSeen = folderIdentity();
    } else if (const auto status = fs.status(m_folder, Follow::links);
               status.ok() && status->kind != EntryKind::folder) {
        // Nothing is written into a file that took the folder's name; once a folder is back, it gets
        // every card of the desk.
        logSaveFailure(m_folder + QStringLiteral(" is not a folder"), ENOTDIR);
        m_folderReplaced = true;
        return false;
    } else if (status.ok()) {
        const std::pair identity(status->device, status->inode);
        if (m_folderReplaced || (m_folderSeen && *m_folderSeen != identity)) {
            // Made again (the same inode may come back): the cards whose files went are written anew,
            // with the arrangement.
            forgetMissingFiles(pass);
            m_savedOnDisk.reset();
            m_arrangementSaved = false;
            m_mark = 0;
            m_folderReplaced = false;
        }
        m_folderSeen = identity;
    }

    // A desk this store settled, with nothing saved since, tells which cards
    // it edited: one edit in a large stack writes one file and builds no
    // arrangement.
    const Desk::Changes& changes = desk.changes();
    const bool onlyEdits = m_mark != 0 && changes.settledAt == m_mark && !changes.other;
    m_mark = 0;
    if (onlyEdits && changes.edited.size() == 1) {
        // Most often the card being typed into: the desk finds it where its last edit did.
        if (const Card* card = desk.card(*changes.edited.cbegin()))
            saveCard(*card, desk, pass);
    } else if (onlyEdits && !changes.edited.isEmpty()) {
        // Several: saved in the desk's order, so that names are given as a whole walk gives them.
        for (const PoppedCard& popped : desk.popped()) {
            if (changes.edited.contains(popped.card.id))
                saveCard(popped.card, desk, pass);
        }
        for (const Card& card : desk.stack()) {
            if (changes.edited.contains(card.id))
                saveCard(card, desk, pass);
        }
    } else if (!onlyEdits) {
        // The desk's cards, the first of an identity only; the desk outlives the save.
        QList<const Card*> wanted;
        QSet<CardID> wantedIDs;
        wanted.reserve(desk.popped().size() + desk.stack().size());
        wantedIDs.reserve(wanted.capacity());
        const auto want = [&](const Card& card) {
            if (!wantedIDs.contains(card.id)) {
                wantedIDs.insert(card.id);
                wanted.append(&card);
            }
        };
        for (const PoppedCard& popped : desk.popped())
            want(popped.card);
        for (const Card& card : desk.stack())
            want(card);
        // An identity held twice is left to the whole walk every time.
        pass.settled = wanted.size() == desk.popped().size() + desk.stack().size();

        // Files of cards that left the desk go to the Trash.
        QSet<CardID> untaken;
        for (const ReturningCard& kept : std::as_const(m_news.kept))
            untaken.insert(kept.id);
        for (const auto& renamed : std::as_const(m_news.renamed))
            untaken.insert(renamed.second);
        untaken.unite(m_arriving);
        for (auto it = m_filesOnDisk.begin(); it != m_filesOnDisk.end();) {
            // Cards a save made that the desk has not taken in yet are no leavers.
            if (wantedIDs.contains(it.key()) || untaken.contains(it.key())) {
                ++it;
                continue;
            }
            pass.stemsChanged = true;
            const QString file = path(it->fileName);
            if (fs.exists(file)) {
                const auto trashed = fs.moveToTrash(file);
                if (!trashed.ok()) {
                    logSaveFailure(QStringLiteral("Could not move ") + it->fileName
                            + QStringLiteral(" to the Trash: ") + trashed.status().description(),
                        trashed.status().code());
                    pass.result = false;
                    ++it;
                    continue;
                }
            }
            it = m_filesOnDisk.erase(it);
            pass.filesChanged = true;
        }

        if (m_stems.size() > wanted.size())
            m_stems.removeIf([&](const auto& entry) {
                return !wantedIDs.contains(entry.key()) && !untaken.contains(entry.key());
            });
        for (const Card* card : wanted)
            saveCard(*card, desk, pass);
    }

    const bool arrangementKept = onlyEdits && m_arrangementSaved && !pass.stemsChanged && !pass.grownChanged;
    m_arrangementSaved = false;
    bool result = pass.result;
    if (!arrangementKept)
        result = saveArrangement(desk) && result;
    else
        m_arrangementSaved = true;
    settled = result && pass.settled;
    m_onlyArrangementUnsaved = pass.result && !result;
    if (result)
        m_loggedFailures.clear();
    return result;
}

bool Library::saveArrangement(const Desk& desk)
{
    FileSystem& fs = *m_options.files;
    SavedDesk mapped = desk.saved().mapped([&](const CardID& id) {
        const auto entry = m_filesOnDisk.constFind(id);
        if (entry != m_filesOnDisk.constEnd())
            return CardID(entry->stem);
        const auto wantedStem = m_stems.constFind(id);
        return CardID(wantedStem != m_stems.constEnd() ? wantedStem->second : id.rawValue);
    });
    if (m_comingGrown)
        mapped.written.append(SavedWritten {CardID(m_comingGrown->first), m_comingGrown->second.size,
            QString::fromLatin1(m_comingGrown->second.sha256.toHex())});
    for (const CardOnDisk& entry : std::as_const(m_filesOnDisk)) {
        if (entry.grown)
            mapped.written.append(SavedWritten {
                CardID(entry.stem), entry.grown->size, QString::fromLatin1(entry.grown->sha256.toHex())});
    }
    std::stable_sort(
        mapped.written.begin(), mapped.written.end(), [](const SavedWritten& a, const SavedWritten& b) {
            return text::codePointLess(a.card.rawValue, b.card.rawValue);
        });

    if (m_savedOnDisk && *m_savedOnDisk == mapped) {
        m_arrangementSaved = true;
        return true;
    }
    if (m_folderUnread)
        return true;
    const auto existing = fs.read(path(sidecarName), largestListFile);
    // The file as this store last wrote it is of this version: only another's is parsed.
    m_sidecarIsNewer = existing.ok() && *existing != m_sidecarWritten && isNewer(*existing);
    if (m_sidecarIsNewer)
        return true;
    const QByteArray encoded = mapped.encoded();
    const FsStatus wrote = fs.writeAtomically(path(sidecarName), encoded);
    if (!wrote.ok()) {
        logSaveFailure(QStringLiteral("Could not save the sidecar: ") + wrote.description(), wrote.code());
        return false;
    }
    m_sidecarOnDisk = true;
    m_savedOnDisk = mapped;
    m_arrangementSaved = true;
    m_sidecarWritten = mapped.version == SavedDesk::currentVersion ? encoded : QByteArray();
    return true;
}

} // namespace pinwick
