// The store's folder: opening it, reading its card files, and noticing what other programs changed.

#include "store/Library.h"

#include "fs/AtomicWrite.h"
#include "fs/Folders.h"
#include "store/CardFileName.h"
#include "store/CardFiles.h"
#include "store/FolderWatch.h"
#include "store/HeldText.h"
#include "text/Text.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>
#include <cerrno>

namespace pinwick {

using namespace cardfiles;

Library::Library(QString folder, Options options)
    : m_folder(QDir::cleanPath(folder))
    , m_options(std::move(options))
{
    if (!m_options.files)
        m_options.files = FileSystem::standard();
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTime(); };
}

Note Library::welcomeNote()
{
    const QStringList texts = {
        QStringLiteral("{new} adds a card on your desktop."),
        QStringLiteral("{stack} takes any card back here, and {pop} puts it back on the desktop."),
        QStringLiteral("{hide} hides every card."),
        QStringLiteral("{spread} creates several cards at once."),
        QStringLiteral("{more} Settings can turn on 2 more features."),
    };
    QList<Line> lines;
    for (const QString& text : texts)
        lines.append(Line(LineShape {LineKind::todo(false), Level {0}}, {Run {text, Style::plain}}));
    return Note {QStringLiteral("Welcome"), Note::tidied(lines)};
}

std::optional<QString> Library::fileOf(const CardID& id) const
{
    const auto found = m_filesOnDisk.constFind(id);
    if (found == m_filesOnDisk.constEnd())
        return std::nullopt;
    return path(found->fileName);
}

std::optional<Note> Library::savedNote(const CardID& id) const
{
    const auto found = m_filesOnDisk.constFind(id);
    if (found != m_filesOnDisk.constEnd())
        return found->note;
    if (const auto forgotten = m_forgotten.constFind(id); forgotten != m_forgotten.constEnd())
        return *forgotten;
    return std::nullopt;
}

bool Library::holds(const CardID& id, const Note& note) const
{
    const auto found = m_filesOnDisk.constFind(id);
    return found != m_filesOnDisk.constEnd() && found->note == note;
}

bool Library::createFolder()
{
    const FsStatus made = m_options.files->makeFolder(m_folder);
    m_createFailureCode = made.code();
    if (!made.ok()) {
        logFailure(
            QStringLiteral("Could not create ") + m_folder + QStringLiteral(": ") + made.description());
        return false;
    }
    return true;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> Library::folderIdentity()
{
    const auto status = m_options.files->status(m_folder, Follow::links);
    if (!status.ok() || status->kind != EntryKind::folder)
        return std::nullopt;
    return std::pair(status->device, status->inode);
}

void Library::writeWelcomeCard()
{
    const auto listing = m_options.files->list(m_folder);
    if (!listing.ok() || !listing->isEmpty())
        return;
    const CardID id = Desk().freshID(m_options.now());
    const Note note = welcomeNote();
    const QString stem = CardFileName::stem(id, note.header);
    const FsStatus wrote
        = m_options.files->createWithoutReplacing(path(stem + QStringLiteral(".md")), bytesOf(note));
    if (!wrote.ok())
        logFailure(QStringLiteral("Could not save the welcome card: ") + wrote.description());
}

std::optional<Library::Grown> Library::Grown::of(const QByteArray& bytes)
{
    if (bytes.size() <= largestCardFile)
        return std::nullopt;
    return Grown {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

FsResult<std::pair<QByteArray, Library::Grown>> Library::readGrown(
    const QString& file, qint64 size, const QList<Grown>& grown)
{
    // Another size is other bytes: not read at all.
    if (std::none_of(grown.cbegin(), grown.cend(), [&](const Grown& g) { return g.size == size; }))
        return FsStatus::failure(EFBIG);
    auto bytes = m_options.files->read(file, std::min(size, largestOwnCardFile));
    if (!bytes.ok())
        return bytes.status();
    const std::optional<Grown> held = Grown::of(*bytes);
    if (!held || !grown.contains(*held))
        return FsStatus::failure(EFBIG);
    return std::pair(std::move(bytes).value(), *held);
}

FsResult<Library::Files> Library::readFiles(const QString& folder, QHash<QString, Stamp>* others,
    KnownNotes* known, QList<TooLarge>* tooLarge, const QMultiHash<QString, Grown>& grown)
{
    // Taken before the reads: a write in between only makes a file look changed.
    const auto listing = m_options.files->listWithStatus(folder);
    if (!listing.ok())
        return listing.status();
    return readListed(folder, *listing, others, known, nullptr, nullptr, {}, tooLarge, grown);
}

Library::Files Library::readListed(const QString& folder, const Listing& listing,
    QHash<QString, Stamp>* others, KnownNotes* known, bool* allRead, const Files* recorded,
    const QSet<CardID>& reserved, QList<TooLarge>* tooLarge, const QMultiHash<QString, Grown>& grown)
{
    FileSystem& fs = *m_options.files;
    if (allRead)
        *allRead = true;
    const auto stampOf = [](const DirEntry& entry) -> std::optional<Stamp> {
        return entry.status ? std::optional(Stamp::of(*entry.status)) : std::nullopt;
    };
    const auto other = [&](const QString& name, const std::optional<Stamp>& stamp) {
        if (others && stamp)
            others->insert(name, *stamp);
    };
    if (others)
        others->clear();
    // Stem -> the file that is its card. Where "notes.md" and "notes.MD" both
    // exist, one of them is the card, the same one every time: ".md" first.
    struct Found {
        QString fileName;
        Note note;
        std::optional<Stamp> stamp;
        std::optional<Grown> grown = std::nullopt;
    };
    QHash<QString, Found> found;
    // The files as this store last read or wrote them.
    QHash<QString, const CardOnDisk*> recordedFile;
    QHash<QString, const Note*> recordedNote;
    if (recorded) {
        for (const CardOnDisk& file : *recorded) {
            if (file.stamp)
                recordedFile.insert(file.fileName, &file);
            recordedNote.insert(file.fileName, &file.note);
        }
    }
    // A card whose file still holds what this store last read or wrote keeps the files it was before,
    // whatever else changed in the folder: an edit undone after a save writes the bytes it had.
    const auto readNote = [&](const QString& name, const QString& text) {
        Note note = Note::fromMarkdown(text);
        const Note* before = recordedNote.value(name);
        if (before && before->source == text) {
            note.earlier = before->earlier;
            note.earlierReads = before->earlierReads;
        }
        return note;
    };
    for (const DirEntry& entry : listing.entries) {
        if (!isCardName(entry.name))
            continue;
        const QString stem = stemOf(entry.name);
        const std::optional<Stamp> stamp = stampOf(entry);
        if (allRead && !stamp)
            *allRead = false;
        const auto earlier = found.constFind(stem);
        if (earlier != found.constEnd()) {
            const QString& name = earlier->fileName;
            const bool keepEarlier = name.endsWith(QLatin1StringView(".md"))
                || (!entry.name.endsWith(QLatin1StringView(".md")) && text::codePointLess(name, entry.name));
            if (keepEarlier) {
                other(entry.name, stamp);
                continue;
            }
            other(earlier->fileName, earlier->stamp);
        }
        if (known && stamp) {
            const auto same = known->constFind(entry.name);
            if (same != known->constEnd() && same->stamp == *stamp) {
                found.insert(stem, {entry.name, same->note, stamp});
                continue;
            }
        }
        // A card the user grew past the limit stays a card while its file holds the bytes Pinwick
        // wrote, whoever touched or copied it since. Only others' bytes are held to the limit.
        if (stamp && stamp->size > largestCardFile) {
            const CardOnDisk* own = recordedFile.value(entry.name);
            if (own && *own->stamp == *stamp) {
                found.insert(stem, {entry.name, own->note, stamp, own->grown});
                continue;
            }
            const QList<Grown> wrote
                = own ? (own->grown ? QList<Grown> {*own->grown} : QList<Grown> {}) : grown.values(stem);
            const auto bytes = readGrown(folder + u'/' + entry.name, stamp->size, wrote);
            if (bytes.ok()) {
                if (own) {
                    found.insert(stem, {entry.name, own->note, stamp, bytes->second});
                    continue;
                }
                if (auto text = text::decodeUtf8Strict(bytes->first)) {
                    found.insert(stem, {entry.name, Note::fromMarkdown(*text), stamp, bytes->second});
                    continue;
                }
            }
            other(entry.name, stamp);
            if (tooLarge && (bytes.ok() || bytes.status().code() == EFBIG))
                tooLarge->append({entry.name, stamp->size, std::nullopt});
            else if (allRead)
                *allRead = false;
            continue;
        }
        // A folder named like a card, an unreadable file or one that is not
        // UTF-8 is not a card, and stays as it is.
        const auto text = fs.readText(folder + u'/' + entry.name, largestCardFile);
        if (!text.ok()) {
            // Its size said it would fit, but the reads went on past the limit (a file under /proc).
            if (text.status().code() == EFBIG && tooLarge)
                tooLarge->append({entry.name, stamp ? stamp->size : 0, std::nullopt});
            if (allRead)
                *allRead = false;
            other(entry.name, stamp);
            continue;
        }
        found.insert(stem, {entry.name, readNote(entry.name, *text), stamp});
    }
    if (known) {
        KnownNotes now;
        now.reserve(found.size());
        for (const Found& file : std::as_const(found)) {
            if (file.stamp)
                now.insert(file.fileName, {*file.stamp, file.note});
        }
        *known = std::move(now);
    }
    Files files;
    if (!recorded) {
        const QMap<CardID, QString> ids = CardFileName::ids(found.keys());
        for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
            Found& file = found[it.value()];
            CardOnDisk& card = *files.insert(
                it.key(), CardOnDisk {it.value(), file.fileName, std::move(file.note), file.stamp});
            card.grown = file.grown;
        }
        return files;
    }
    // A file the store knows keeps its card's identity: another file that arrives claiming it (a
    // sync engine bringing a renamed copy) never takes the card, and its text never replaces the
    // card's. It becomes a card of its own.
    QHash<QString, CardID> idOfFile;
    idOfFile.reserve(recorded->size());
    for (auto it = recorded->constBegin(); it != recorded->constEnd(); ++it)
        idOfFile.insert(it->fileName, it.key());
    QSet<CardID> taken;
    QStringList rest;
    for (auto it = found.begin(); it != found.end(); ++it) {
        const auto known = idOfFile.constFind(it->fileName);
        if (known != idOfFile.constEnd() && !taken.contains(*known)) {
            taken.insert(*known);
            files.insert(*known, CardOnDisk {it.key(), it->fileName, std::move(it->note), it->stamp})->grown
                = it->grown;
        } else {
            rest.append(it.key());
        }
    }
    taken.unite(reserved);
    const QMap<CardID, QString> ids = CardFileName::ids(rest);
    for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
        Found& file = found[it.value()];
        CardID id = it.key();
        if (taken.contains(id))
            id = CardID(it.value());
        if (taken.contains(id)) {
            other(file.fileName, file.stamp);
            continue;
        }
        taken.insert(id);
        files.insert(id, CardOnDisk {it.value(), file.fileName, std::move(file.note), file.stamp})->grown
            = file.grown;
    }
    return files;
}

Desk Library::load(GridShape shape)
{
    const bool existed = m_options.files->exists(m_folder);
    const bool created = createFolder();
    m_folderSeen = folderIdentity();
    if (m_options.clearsTemporaryFiles) {
        clearTemporaryFiles(m_folder);
        for (Shelf shelf : {Shelf::backlog, Shelf::archive})
            clearTemporaryFiles(shelfFolder(shelf));
    }
    if (!existed && m_options.welcomesNewFolder && created)
        writeWelcomeCard();

    const auto bytes = m_options.files->read(path(sidecarName), largestListFile);
    const std::optional<QByteArray> data = bytes.ok() ? std::optional(*bytes) : std::nullopt;
    m_sidecarIsNewer = isNewer(data);
    m_sidecarOnDisk = data.has_value();
    // A file of a newer version is still used when it can be read.
    SavedDesk saved;
    if (data) {
        if (auto decoded = SavedDesk::decoded(*data))
            saved = std::move(*decoded);
    }
    // The files Pinwick wrote past the limit: only these bytes are read back as cards.
    QMultiHash<QString, Grown> grown;
    for (const SavedWritten& file : std::as_const(saved.written))
        grown.insert(file.card.rawValue, Grown {file.size, QByteArray::fromHex(file.sha256.toLatin1())});

    QList<TooLarge> tooLarge;
    auto read = readFiles(m_folder, &m_others, nullptr, &tooLarge, grown);
    Files files;
    if (read.ok()) {
        files = std::move(read).value();
        m_folderUnread = false;
        // A sync engine's conflict copies are met as a rescan meets them: none is a card of its own
        // file, which the engine may delete.
        m_filesOnDisk.clear();
        QSet<CardID> keeping;
        meetConflictCopies(files, m_others, keeping);
    } else {
        logFailure(QStringLiteral("Could not list ") + m_folder + QStringLiteral(": ")
            + read.status().description());
        m_folderUnread = true;
    }

    m_filesOnDisk = files;
    m_forgotten.clear();
    tellTooLarge(tooLarge);
    m_savedOnDisk = saved;
    m_mark = 0;
    m_arrangementSaved = false;

    QHash<QString, CardID> idOfStem;
    NoteMap notes;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        idOfStem.insert(it->stem, it.key());
        notes.insert(it.key(), it->note);
    }
    const SavedDesk mapped = saved.mapped([&](const CardID& stem) {
        const auto found = idOfStem.constFind(stem.rawValue);
        return found != idOfStem.constEnd() ? *found : CardFileName::parse(stem.rawValue).id;
    });
    Desk desk(notes, mapped, shape, ColorDealer::fresh());
    publishRecord();
    desk.holdElsewhere(m_recorded);
    return desk;
}

void Library::publishRecord()
{
    QSet<CardID> ids;
    ids.reserve(m_filesOnDisk.size());
    for (auto it = m_filesOnDisk.constBegin(); it != m_filesOnDisk.constEnd(); ++it)
        ids.insert(it.key());
    *m_recorded = std::move(ids);
}

std::optional<NoteMap> Library::rescan()
{
    const auto listing = m_options.files->listWithStatus(m_folder);
    if (!listing.ok())
        return std::nullopt;
    // The identities of cards being typed in, or keeping their text against a sync engine's
    // version, stay theirs even when their files are gone.
    QSet<CardID> typed;
    for (const CardID& id : std::as_const(m_beingTyped)) {
        if (m_filesOnDisk.contains(id))
            typed.insert(id);
    }
    for (auto it = m_filesOnDisk.constBegin(); it != m_filesOnDisk.constEnd(); ++it) {
        if (it->keepsOwnText)
            typed.insert(it.key());
    }
    QHash<QString, Stamp> others;
    QList<TooLarge> tooLarge;
    Files read = readListed(m_folder, *listing, &others, nullptr, nullptr, &m_filesOnDisk, typed, &tooLarge);
    QSet<CardID> ended;
    meetConflictCopies(read, others, typed, &ended);
    // A file missing now may be between a sync engine's removal and its rename of the new version:
    // its card stays until a rescan a watcher round later misses it too.
    const QDateTime now = m_options.now();
    for (auto it = m_filesOnDisk.constBegin(); it != m_filesOnDisk.constEnd(); ++it) {
        if (typed.contains(it.key()) || read.contains(it.key()) || ended.contains(it.key()))
            continue;
        if (it->missingSince && it->missingSince->msecsTo(now) >= FolderWatch::latency.count())
            continue;
        CardOnDisk kept = *it;
        kept.missingSince = it->missingSince.value_or(now);
        read.insert(it.key(), std::move(kept));
    }
    for (const CardID& id : std::as_const(typed)) {
        const CardOnDisk before = m_filesOnDisk.value(id);
        const auto now = read.find(id);
        if (now != read.end() && now->fileName == before.fileName && now->stamp == before.stamp) {
            // The other version is still to come.
            now->keepsOwnText = before.keepsOwnText;
            continue;
        }
        // Another's text that holds all of the card's (its own typing, and more) is taken in:
        // nothing typed is lost. Any other change is met by the card's next save, which keeps
        // both texts.
        if (now != read.end() && holdsText(now->note, before.note))
            continue;
        if (now != read.end())
            read.erase(now);
        CardOnDisk kept = before;
        kept.lookAgain = true;
        read.insert(id, std::move(kept));
    }
    m_filesOnDisk = std::move(read);
    m_others = std::move(others);
    m_written.removeIf([this](const auto& entry) { return !m_filesOnDisk.contains(entry.key()); });
    tellTooLarge(tooLarge);
    m_mark = 0;
    publishRecord();
    NoteMap notes;
    for (auto it = m_filesOnDisk.constBegin(); it != m_filesOnDisk.constEnd(); ++it)
        notes.insert(it.key(), it->note);
    return notes;
}

void Library::meetConflictCopies(
    Files& read, QHash<QString, Stamp>& others, QSet<CardID>& keeping, QSet<CardID>* ended)
{
    QHash<QString, CardID> cardOfFile;
    for (auto it = m_filesOnDisk.constBegin(); it != m_filesOnDisk.constEnd(); ++it)
        cardOfFile.insert(it->fileName, it.key());
    // The copies new to this look, and those that were cards already, the longest text first: a copy that
    // holds another's text is a card or no card before the other is met, and of two alike one that was a
    // card already stays, else the first by name.
    QList<CardID> copies;
    QSet<CardID> cards;
    for (auto it = read.begin(); it != read.end(); ++it) {
        const bool copy = CardFileName::conflictOf(it->fileName).has_value();
        if (cardOfFile.value(it->fileName) == it.key()) {
            // A card already (a copy that was news when it came) still wants a file of its own. It stays
            // a card while no other card holds its text, or once this desk wrote it or types in it.
            it->wantsOwnFile = m_filesOnDisk.value(it.key()).wantsOwnFile;
            it->copyOf = m_filesOnDisk.value(it.key()).copyOf;
            if (copy && !m_written.contains(it.key()) && !m_beingTyped.contains(it.key())) {
                copies.append(it.key());
                cards.insert(it.key());
            }
            continue;
        }
        if (copy)
            copies.append(it.key());
    }
    QHash<CardID, qsizetype> sizes;
    for (const CardID& id : std::as_const(copies))
        sizes.insert(id, read[id].note.markdown().size());
    std::sort(copies.begin(), copies.end(), [&](const CardID& a, const CardID& b) {
        if (sizes[a] != sizes[b])
            return sizes[a] > sizes[b];
        if (cards.contains(a) != cards.contains(b))
            return cards.contains(a);
        return text::codePointLess(read[a].fileName, read[b].fileName);
    });
    QHash<CardID, qsizetype> order;
    for (qsizetype i = 0; i < copies.size(); ++i)
        order.insert(copies[i], i);
    QSet<CardID> noCards;
    // Whether a card of the folder holds the text: an ordinary card file, or a copy that stays a card.
    const auto heldByACard = [&](const CardID& self, const Note& text) {
        for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
            if (it.key() == self || noCards.contains(it.key()))
                continue;
            // A copy new to this look holds nothing before it is met: it may be no card.
            const auto place = order.constFind(it.key());
            if (place != order.constEnd() && *place > order.value(self))
                continue;
            if (holdsText(it->note, text))
                return true;
        }
        return false;
    };
    for (const CardID& id : std::as_const(copies)) {
        const auto it = read.find(id);
        if (cards.contains(id)) {
            // Its words reached a card of their own since (the other desk's file of them, or the card's
            // file taking the version the copy holds): the copy is no card any more.
            if (heldByACard(id, it->note)) {
                noCards.insert(id);
                if (ended)
                    ended->insert(id);
            }
            continue;
        }
        const auto original = CardFileName::conflictOf(it->fileName);
        // Met before, and no card then: nothing changed.
        const auto before = m_others.constFind(it->fileName);
        if (it->stamp && before != m_others.constEnd() && *before == *it->stamp) {
            noCards.insert(id);
            continue;
        }
        const auto owner = cardOfFile.constFind(*original);
        if (owner == cardOfFile.constEnd()) {
            // A copy of no card this store knows (the folder read at start, or a file it never had): no
            // card when a card holds its text, else its words get a file of their own at the next save,
            // since the engine deletes old copies.
            if (heldByACard(id, it->note))
                noCards.insert(id);
            else
                it->wantsOwnFile = true;
            continue;
        }
        CardOnDisk& card = m_filesOnDisk[*owner];
        const QList<Written> recent = m_written.value(*owner);
        const auto wroteStamp = [&](const Stamp& stamp) {
            return std::any_of(
                recent.cbegin(), recent.cend(), [&](const Written& w) { return w.stamp == stamp; });
        };
        // This desk's text, set aside: the engine chose the other side's version over it. The card
        // keeps its text and meets theirs at the next save, unless another card's own file (the
        // other desk's kept copy of it) holds the text already: then the card takes the engine's
        // choice in, and the two desks settle alike instead of writing their texts over each other.
        const bool keptElsewhere
            = std::any_of(read.constBegin(), read.constEnd(), [&](const CardOnDisk& other) {
                  return other.fileName != card.fileName && !CardFileName::conflictOf(other.fileName)
                      && holdsText(other.note, it->note);
              });
        // The card took another version in since this desk last wrote it: its text is not this desk's,
        // even where it holds the copy's (the card keeping its text then would write it back over the
        // other side's next edit).
        const bool tookOther = card.stamp && !wroteStamp(*card.stamp);
        const bool ours = !keptElsewhere && !tookOther
            && (it->note == card.note
                || (it->stamp && ((card.stamp && *it->stamp == *card.stamp) || wroteStamp(*it->stamp))));
        if (ours && !card.keepsOwnText) {
            card.keepsOwnText = true;
            keeping.insert(*owner);
        }
        if (!keptElsewhere && tookOther && !card.keepsOwnText && !m_beingTyped.contains(*owner)
            && !recent.isEmpty() && recent.last().note == it->note) {
            // The other side's version reached the card before the copy of this desk's text did, and
            // nothing was typed in it since: the desk's newest words go back into the card, and the
            // other version is met by the next save as any outside version is. An older text of this
            // desk never goes back: the newer one would be lost.
            card.note = recent.last().note;
            card.stamp = recent.last().stamp;
            card.lookAgain = true;
            card.keepsOwnText = true;
            keeping.insert(*owner);
            noCards.insert(id);
            continue;
        }
        // The text the card shows after this look: its own when it keeps it, else its file's now.
        const auto now = read.constFind(*owner);
        const bool keeps = keeping.contains(*owner) || now == read.constEnd();
        const CardOnDisk& shown = keeps ? card : *now;
        if (ours || holdsText(shown.note, it->note) || heldByACard(id, it->note)) {
            noCards.insert(id);
        } else if (std::any_of(recent.cbegin(), recent.cend(),
                       [&](const Written& w) { return w.note == it->note; })) {
            it->wantsOwnFile = true;
        } else if (keeps || (shown.stamp && wroteStamp(*shown.stamp))) {
            // The card's file holds this desk's text, or the card keeps it: the other computer's words
            // would be left to a file the engine deletes. The desk whose file was set aside takes the
            // card's file as it comes, and shows the copy until a card holds its words.
            it->wantsOwnFile = true;
            it->copyOf = *owner;
        }
    }
    for (const CardID& id : std::as_const(noCards)) {
        const auto file = read.find(id);
        if (file->stamp)
            others.insert(file->fileName, *file->stamp);
        read.erase(file);
    }
}

void Library::tellTooLarge(const QList<TooLarge>& found)
{
    if (found.isEmpty())
        return;
    QSet<QString> recorded;
    for (const CardOnDisk& entry : std::as_const(m_filesOnDisk))
        recorded.insert(entry.fileName);
    for (const TooLarge& file : found) {
        // Once is enough: a rescan at every outside change meets the same file again.
        if (recorded.contains(file.fileName) || m_toldTooLarge.contains(file.fileName))
            continue;
        m_toldTooLarge.insert(file.fileName);
        m_news.tooLarge.append(file);
    }
}

bool Library::looksForMissingFiles() const
{
    return m_sidecarMissingSince
        || std::any_of(m_filesOnDisk.cbegin(), m_filesOnDisk.cend(),
            [](const CardOnDisk& entry) { return entry.missingSince.has_value(); });
}

bool Library::looksAgainAtFiles() const
{
    return std::any_of(m_filesOnDisk.cbegin(), m_filesOnDisk.cend(),
        [](const CardOnDisk& entry) { return entry.lookAgain && entry.keepsOwnText; });
}

bool Library::changedOutside()
{
    FileSystem& fs = *m_options.files;
    if (m_folderUnread)
        return true;
    bool changed = false;
    if (m_sidecarOnDisk && !fs.exists(path(sidecarName))) {
        // A sync engine removes the file, or sets it aside as a conflict copy, before it renames
        // another version in: gone only when a look a watcher round later misses it too, or when
        // the card files went with it. Written back at once, it would be the engine's next conflict.
        const QDateTime now = m_options.now();
        if (!m_sidecarMissingSince)
            m_sidecarMissingSince = now;
        const bool withTheCards = std::none_of(m_filesOnDisk.cbegin(), m_filesOnDisk.cend(),
            [&](const CardOnDisk& entry) { return fs.exists(path(entry.fileName)); });
        if (withTheCards || m_sidecarMissingSince->msecsTo(now) >= FolderWatch::latency.count()) {
            // The placements were deleted, maybe with the whole folder: the next save writes them
            // again, and the cards whose files went with them.
            m_sidecarMissingSince.reset();
            m_sidecarOnDisk = false;
            m_folderReplaced = true;
            m_savedOnDisk.reset();
            m_arrangementSaved = false;
            m_mark = 0;
        }
        changed = true;
    } else {
        m_sidecarMissingSince.reset();
    }
    const auto listing = fs.listWithStatus(m_folder);
    if (!listing.ok())
        return true;
    QHash<QString, const CardOnDisk*> recorded;
    QSet<QString> lookedAtBySave;
    recorded.reserve(m_filesOnDisk.size());
    for (const CardOnDisk& entry : std::as_const(m_filesOnDisk)) {
        // Known to have changed: the card's next save looks at it.
        if (entry.lookAgain)
            lookedAtBySave.insert(entry.fileName);
        else
            recorded.insert(entry.fileName, &entry);
    }
    qsizetype seen = 0;
    for (const DirEntry& entry : listing->entries) {
        if (!isCardName(entry.name) || lookedAtBySave.contains(entry.name))
            continue;
        if (!entry.status)
            return true;
        const Stamp stamp = Stamp::of(*entry.status);
        if (const CardOnDisk* card = recorded.value(entry.name)) {
            ++seen;
            if (card->stamp != stamp)
                return true;
        } else if (const auto other = m_others.constFind(entry.name);
                   other == m_others.constEnd() || *other != stamp) {
            return true;
        }
    }
    return changed || seen != recorded.size();
}

bool Library::wouldBecomeCard(const QString& file, const QString& notesFolder)
{
    const QString name = nameOf(QDir::cleanPath(file));
    if (!isCardName(name))
        return false;
    const QByteArray parent = resolvedPath(parentOf(QDir::cleanPath(file)));
    for (const QString& folder :
        {notesFolder, notesFolder + QStringLiteral("/Backlog"), notesFolder + QStringLiteral("/Archive")}) {
        if (parent == resolvedPath(folder))
            return true;
    }
    return false;
}

} // namespace pinwick
