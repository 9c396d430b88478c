// What a save meets that other programs did to a card's file: kept copies, followed copies, files renamed,
// moved to a shelf or no longer text.

#include "store/Library.h"

#include "store/CardFileName.h"
#include "store/CardFiles.h"
#include "store/HeldText.h"

#include <cerrno>

namespace pinwick {

using namespace cardfiles;

namespace {

// The identity after this one in the run the desk numbers within a second.
CardID nextInSecond(const CardID& id)
{
    constexpr qsizetype secondLength = 17;
    const QString& raw = id.rawValue;
    const qsizetype n = raw.size() > secondLength + 1 ? raw.mid(secondLength + 1).toLongLong() : 1;
    return CardID(raw.left(secondLength) + u' ' + QString::number(n + 1));
}

} // namespace

std::optional<Library::Moved> Library::findMoved(const CardID& id, const CardOnDisk& entry)
{
    FileSystem& fs = *m_options.files;
    const bool named = CardFileName::parse(entry.stem).isPinwickNamed;
    const auto listing = fs.list(m_folder);
    if (listing.ok()) {
        QSet<QString> recorded;
        for (const CardOnDisk& other : std::as_const(m_filesOnDisk))
            recorded.insert(other.fileName);
        // A rename keeps the file; a copy under a new name (as sync engines
        // rename) still ends in the card's identity.
        std::optional<Moved> sameIdentity;
        for (const DirEntry& candidate : listing->entries) {
            // A sync engine's conflict copy is the card's text set aside, never the card's file.
            if (!isCardName(candidate.name) || recorded.contains(candidate.name)
                || CardFileName::conflictOf(candidate.name))
                continue;
            const auto status = fs.status(path(candidate.name), Follow::links);
            if (!status.ok() || status->kind != EntryKind::file)
                continue;
            Moved moved {path(candidate.name), candidate.name, *status, std::nullopt};
            if (entry.stamp && entry.stamp->sameFile(*status))
                return moved;
            if (named && !sameIdentity && CardFileName::parse(stemOf(candidate.name)).id == id)
                sameIdentity = moved;
        }
        if (sameIdentity)
            return sameIdentity;
    }
    // Put on a shelf under the same name: unchanged there, or named with the
    // card's identity (another desk may have saved its own text before the move).
    for (Shelf shelf : {Shelf::backlog, Shelf::archive}) {
        const QString file = shelfFolder(shelf) + u'/' + entry.fileName;
        const auto status = fs.status(file, Follow::links);
        if (!status.ok() || status->kind != EntryKind::file)
            continue;
        bool ours = named || (entry.stamp && Stamp::of(*status) == *entry.stamp);
        if (!ours) {
            const auto text = fs.readText(file, largestCardFile);
            ours = text.ok() && Note::fromMarkdown(*text) == entry.note;
        }
        if (ours)
            return Moved {file, entry.fileName, *status, shelf};
    }
    return std::nullopt;
}

std::optional<Library::Fresh> Library::writeFresh(const Note& note, const Desk& desk)
{
    FileSystem& fs = *m_options.files;
    // The identities the folder's card files claim now: another desk's copy of
    // the same second may have arrived since the store last read the folder.
    QSet<CardID> claimed;
    if (const auto listing = fs.list(m_folder); listing.ok()) {
        for (const DirEntry& entry : listing->entries) {
            if (!isCardName(entry.name))
                continue;
            claimed.insert(CardFileName::parse(stemOf(entry.name)).id);
            // The card a conflict copy was made of may come back under its name.
            if (const auto original = CardFileName::conflictOf(entry.name))
                claimed.insert(CardFileName::parse(stemOf(*original)).id);
        }
    }
    const auto taken = [&](const CardID& id) {
        return claimed.contains(id) || m_filesOnDisk.contains(id) || desk.card(id);
    };
    CardID id = desk.freshID(m_options.now());
    QString fileName;
    FsStatus wrote;
    // A name taken between the listing and the write takes the next; a few tries are plenty.
    for (int tries = 0; tries < 32; ++tries) {
        while (taken(id))
            id = nextInSecond(id);
        const QString stem = CardFileName::stem(id, note.header);
        fileName = stem + QStringLiteral(".md");
        FileStatus written;
        QByteArray bytes = bytesOf(note);
        wrote = fs.createWithoutReplacing(path(fileName), bytes, &written);
        if (wrote.ok())
            return Fresh {id, stem, fileName, written, std::move(bytes)};
        if (wrote.code() != EEXIST)
            break;
        claimed.insert(id);
    }
    logSaveFailure(QStringLiteral("Could not save ") + fileName + QStringLiteral(": ") + wrote.description());
    return std::nullopt;
}

std::optional<Library::Fresh> Library::writeFromConflict(
    const QString& copyName, const Note& note, const Desk& desk, bool& held)
{
    FileSystem& fs = *m_options.files;
    held = false;
    const std::optional<CardID> moment = CardFileName::conflictMoment(copyName);
    if (!moment)
        return writeFresh(note, desk);
    QHash<QString, const CardOnDisk*> recorded;
    for (const CardOnDisk& file : std::as_const(m_filesOnDisk))
        recorded.insert(file.fileName, &file);
    const auto taken = [&](const CardID& id) { return m_filesOnDisk.contains(id) || desk.card(id); };
    const QByteArray bytes = bytesOf(note);
    QString fileName;
    FsStatus wrote = FsStatus::failure(EEXIST);
    // Other words under the name (a card of the same title met a conflict in the same second) take the
    // next number; a few tries are plenty.
    for (int n = 1; n <= 32; ++n) {
        const CardID numbered = n == 1 ? *moment : CardID(moment->rawValue + u' ' + QString::number(n));
        const QString stem = CardFileName::stem(numbered, note.header);
        fileName = stem + QStringLiteral(".md");
        if (const CardOnDisk* file = recorded.value(fileName)) {
            if (file->note == note) {
                held = true;
                return std::nullopt;
            }
            continue;
        }
        // The identity is another card's here: the file is known by its whole name, as a read of the
        // folder knows a second file claiming an identity.
        CardID id = numbered;
        if (taken(id))
            id = CardID(stem);
        if (taken(id))
            continue;
        FileStatus written;
        wrote = fs.createWithoutReplacing(path(fileName), bytes, &written);
        if (wrote.ok())
            return Fresh {id, stem, fileName, written, bytes};
        if (wrote.code() != EEXIST)
            break;
        // Another desk made it from the same copy: those words are taken as they are, never written twice.
        const auto there = fs.readText(path(fileName), largestCardFile);
        if (!there.ok() || Note::fromMarkdown(*there) != note)
            continue;
        const auto status = fs.status(path(fileName), Follow::links);
        if (status.ok() && status->kind == EntryKind::file)
            return Fresh {id, stem, fileName, *status, {}};
    }
    logSaveFailure(QStringLiteral("Could not save ") + fileName + QStringLiteral(": ") + wrote.description(),
        wrote.code());
    return std::nullopt;
}

bool Library::keepOutsideVersion(const Note& theirs, const Desk& desk, SavePass& pass)
{
    const auto fresh = writeFresh(theirs, desk);
    if (!fresh)
        return false;
    auto added = m_filesOnDisk.insert(
        fresh->id, CardOnDisk {fresh->stem, fresh->fileName, theirs, Stamp::of(fresh->status)});
    wrote(*added, fresh->bytes, pass);
    m_stems.insert(fresh->id, {theirs.header, fresh->stem});
    // The next fresh identity must skip this one.
    publishRecord();
    m_news.kept.append(ReturningCard {fresh->id, theirs, std::nullopt, std::nullopt});
    pass.filesChanged = pass.stemsChanged = true;
    pass.settled = false;
    return true;
}

bool Library::followKeptCopy(const CardID& id, const Note& theirs, const Desk& desk, SavePass& pass)
{
    const auto last = m_keptFor.constFind(id);
    if (last == m_keptFor.constEnd())
        return false;
    const auto kept = m_filesOnDisk.find(*last);
    const Card* card = desk.card(*last);
    if (kept == m_filesOnDisk.end() || !card || kept->lookAgain || !kept->stamp)
        return false;
    // Nobody changed the copy since: the desk shows its text as written, or as it was before a
    // follow that the desk has not taken in yet.
    if (card->note != kept->note && card->note != kept->followedFrom)
        return false;
    // Already held by the copy (an earlier version coming back), or a later one that holds all of it,
    // or one joined with the lines of the copy it lacks (the other computer's lines, which the card's
    // file lost to this desk's text).
    if (holdsText(kept->note, theirs))
        return true;
    std::optional<Note> joined;
    if (!holdsText(theirs, kept->note)) {
        const Card* own = desk.card(id);
        joined = joinedText(kept->note, theirs, own ? own->note : Note());
        if (!joined)
            return false;
    }
    const Note& taken = joined ? *joined : theirs;
    FileSystem& fs = *m_options.files;
    const QString file = path(kept->fileName);
    const auto now = fs.status(file, Follow::links);
    if (!now.ok() || Stamp::of(*now) != *kept->stamp)
        return false;
    FileStatus written;
    const QByteArray bytes = bytesOf(taken);
    if (!writeCardFile(file, kept->fileName, bytes, &written).ok())
        return false;
    // What the desk shows now: after it took in an earlier follow, that follow's text.
    kept->followedFrom = card->note;
    kept->note = taken;
    kept->stamp = Stamp::of(written);
    wrote(*kept, bytes, pass);
    m_news.followed.append({*last, taken});
    return true;
}

bool Library::meetOutside(const CardID& id, const Note& theirs, const CardOnDisk& entry, const Note& ours,
    const Desk& desk, SavePass& pass)
{
    // What the store read or wrote, the card's own text, or text the card
    // already holds (an earlier state of it coming back) needs no copy.
    if (theirs == entry.note || theirs == ours || holdsText(ours, theirs))
        return true;
    if (followKeptCopy(id, theirs, desk, pass)) {
        pass.settled = false;
        return true;
    }
    if (!keepOutsideVersion(theirs, desk, pass))
        return false;
    m_keptFor.insert(id, m_news.kept.last().id);
    return true;
}

void Library::moveAside(
    Files::iterator entry, const Card& card, const Desk& desk, const FileStatus* foreign, SavePass& pass)
{
    const auto fresh = writeFresh(card.note, desk);
    if (!fresh) {
        pass.result = false;
        return;
    }
    // The foreign file is no card, and is never written again.
    if (entry != m_filesOnDisk.end() && foreign)
        m_others.insert(entry->fileName, Stamp::of(*foreign));
    movedTo(entry, card, *fresh, pass);
}

void Library::moveOutOfConflictCopy(Files::iterator entry, const Card& card, const Desk& desk, SavePass& pass)
{
    const std::optional<CardID> copyOf = entry->copyOf;
    // The copy kept for the card takes the other computer's words: one copy follows them.
    bool held = copyOf && followKeptCopy(*copyOf, card.note, desk, pass);
    if (held)
        entry = m_filesOnDisk.find(card.id);
    const auto fresh = held ? std::nullopt : writeFromConflict(entry->fileName, card.note, desk, held);
    if (!fresh && !held) {
        pass.result = false;
        return;
    }
    pass.settled = false;
    if (fresh && copyOf)
        m_keptFor.insert(*copyOf, fresh->id);
    // Under the keys the card stays as it is until the typing pauses.
    if (held && m_beingTyped.contains(card.id))
        return;
    // The copy stays the engine's, met already: no card again.
    if (entry->stamp)
        m_others.insert(entry->fileName, *entry->stamp);
    if (fresh) {
        movedTo(entry, card, *fresh, pass);
        return;
    }
    // Its words have the file they would get, with a card of their own already.
    m_filesOnDisk.erase(entry);
    m_stems.remove(card.id);
    m_news.left.append(card.id);
    pass.filesChanged = pass.stemsChanged = true;
}

void Library::movedTo(Files::iterator entry, const Card& card, const Fresh& fresh, SavePass& pass)
{
    if (entry != m_filesOnDisk.end())
        m_filesOnDisk.erase(entry);
    m_stems.remove(card.id);
    auto added = m_filesOnDisk.insert(
        fresh.id, CardOnDisk {fresh.stem, fresh.fileName, card.note, Stamp::of(fresh.status)});
    wrote(*added, fresh.bytes, pass);
    m_stems.insert(fresh.id, {card.note.header, fresh.stem});
    publishRecord();
    m_news.renamed.append({card.id, fresh.id});
    pass.filesChanged = pass.stemsChanged = true;
    pass.settled = false;
}

void Library::followToShelf(
    Files::iterator entry, const Moved& moved, const Card& card, const Desk& desk, SavePass& pass)
{
    FileSystem& fs = *m_options.files;
    const CardID id = card.id;
    const Note& note = card.note;
    const Stamp found = Stamp::of(moved.status);
    const bool asRecorded = entry->stamp && *entry->stamp == found;
    std::optional<Note> theirs;
    if (!asRecorded) {
        const auto text = fs.readText(moved.path, largestCardFile);
        if (!text.ok()) {
            logSaveFailure(QStringLiteral("Could not save ") + moved.fileName + QStringLiteral(": ")
                + text.status().description());
            pass.result = false;
            return;
        }
        theirs = Note::fromMarkdown(*text);
        // Another desk's text saved before the move is kept too.
        if (!meetOutside(id, *theirs, *entry, note, desk, pass)) {
            pass.result = false;
            return;
        }
        entry = m_filesOnDisk.find(id);
    }
    Stamp now = found;
    const bool holdsNote = asRecorded ? entry->note == note : *theirs == note;
    if (!holdsNote) {
        // The card went with its file: the text goes after it.
        FileStatus written;
        const QByteArray bytes = bytesOf(note);
        const FsStatus wrote = writeCardFile(moved.path, moved.fileName, bytes, &written);
        if (!wrote.ok()) {
            logSaveFailure(QStringLiteral("Could not save ") + moved.fileName + QStringLiteral(": ")
                + wrote.description());
            pass.result = false;
            return;
        }
        now = Stamp::of(written);
        this->wrote(*entry, bytes, pass);
    }
    pass.filesChanged = pass.stemsChanged = true;
    pass.settled = false;
    if (m_beingTyped.contains(id)) {
        // Still typed in: the card stays on the desk until the typing pauses,
        // and what is typed meanwhile goes to the moved file.
        entry->note = note;
        entry->stamp = now;
        entry->lookAgain = true;
        return;
    }
    m_filesOnDisk.erase(entry);
    m_stems.remove(id);
    m_refusedRenames.remove(id);
    m_news.left.append(id);
}

} // namespace pinwick
