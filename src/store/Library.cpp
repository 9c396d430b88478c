#include "store/Library.h"

#include "fs/AtomicWrite.h"
#include "fs/Folders.h"
#include "store/CardFileName.h"
#include "store/ShelfColors.h"
#include "store/SidecarVersion.h"
#include "text/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>

namespace pinwick {

namespace {

const QString sidecarName = QStringLiteral(".cards.json");
const QString colorsName = QStringLiteral(".colors.json");

void logFailure(const QString& message)
{
    qWarning("Pinwick: %s", qUtf8Printable(message));
}

// A visible file whose extension is "md" in any letter case.
bool isCardName(const QString& name)
{
    return !name.startsWith(u'.') && name.size() > 3
        && name.endsWith(QLatin1StringView(".md"), Qt::CaseInsensitive);
}

QString stemOf(const QString& fileName)
{
    return fileName.chopped(3);
}

bool isNewer(const std::optional<QByteArray>& data)
{
    if (!data)
        return false;
    const auto version = sidecarVersion(*data);
    return version && *version > SavedDesk::currentVersion;
}

QByteArray bytesOf(const Note& note)
{
    return note.markdown().toUtf8();
}

// Whether `line` is `part` with text put in at one place.
bool grownAtOnePlace(QStringView line, QStringView part)
{
    if (part.size() > line.size())
        return false;
    qsizetype head = 0;
    while (head < part.size() && line[head] == part[head])
        ++head;
    qsizetype tail = 0;
    while (tail < part.size() - head && line[line.size() - 1 - tail] == part[part.size() - 1 - tail])
        ++tail;
    return head + tail == part.size();
}

// Whether the text of `ours` holds all of `theirs`: each line of theirs, in order, is a line of
// ours or grew there at one place, as when theirs is an earlier state of ours and only typing came
// since. A word of theirs that ours lacks is never taken as held.
bool holdsText(const Note& ours, const Note& theirs)
{
    const QStringList big = ours.markdown().split(u'\n');
    const QStringList small = theirs.markdown().split(u'\n');
    qsizetype at = 0;
    for (const QString& line : small) {
        // The earliest line that holds it leaves the most room for the lines after it.
        while (at < big.size() && !grownAtOnePlace(big[at], line))
            ++at;
        if (at == big.size())
            return false;
        ++at;
    }
    return true;
}

// The identity after this one in the run the desk numbers within a second.
CardID nextInSecond(const CardID& id)
{
    constexpr qsizetype secondLength = 17;
    const QString& raw = id.rawValue;
    const qsizetype n = raw.size() > secondLength + 1 ? raw.mid(secondLength + 1).toLongLong() : 1;
    return CardID(raw.left(secondLength) + u' ' + QString::number(n + 1));
}

// The canonical, lower-cased path; components that do not exist yet are
// kept as written after the part that does.
QString resolved(const QString& path)
{
    QString existing = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
    QStringList missing;
    while (!QFileInfo::exists(existing) && existing.count(u'/') >= 1 && existing != QStringLiteral("/")) {
        missing.prepend(nameOf(existing));
        existing = parentOf(existing);
    }
    QString result = QFileInfo(existing).canonicalFilePath();
    if (result.isEmpty())
        result = existing;
    for (const QString& component : missing)
        result += (result.endsWith(u'/') ? QString() : QStringLiteral("/")) + component;
    // Compared as they are: folder names differ by case on Linux, and the store reads "Backlog" only.
    return result;
}

} // namespace

Library::Library(QString folder, Options options)
    : m_folder(QDir::cleanPath(folder))
    , m_options(std::move(options))
{
    if (!m_options.files)
        m_options.files = FileSystem::standard();
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTime(); };
}

QString Library::defaultFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::cleanPath(documents + QStringLiteral("/Pinwick"));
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

bool Library::holds(const CardID& id, const Note& note) const
{
    const auto found = m_filesOnDisk.constFind(id);
    return found != m_filesOnDisk.constEnd() && found->note == note;
}

bool Library::createFolder()
{
    const FsStatus made = m_options.files->makeFolder(m_folder);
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
        it = m_filesOnDisk.erase(it);
        pass.filesChanged = pass.stemsChanged = true;
    }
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

FsResult<Library::Files> Library::readFiles(
    const QString& folder, QHash<QString, Stamp>* others, KnownNotes* known)
{
    // Taken before the reads: a write in between only makes a file look changed.
    const auto listing = m_options.files->listWithStatus(folder);
    if (!listing.ok())
        return listing.status();
    return readListed(folder, *listing, others, known);
}

Library::Files Library::readListed(const QString& folder, const Listing& listing,
    QHash<QString, Stamp>* others, KnownNotes* known, bool* allRead, const Files* recorded,
    const QSet<CardID>& reserved)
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
    };
    QHash<QString, Found> found;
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
        // A folder named like a card, an unreadable file or one that is not
        // UTF-8 is not a card, and stays as it is.
        const auto text = fs.readText(folder + u'/' + entry.name);
        if (!text.ok()) {
            if (allRead)
                *allRead = false;
            other(entry.name, stamp);
            continue;
        }
        found.insert(stem, {entry.name, Note::fromMarkdown(*text), stamp});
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
            files.insert(it.key(), CardOnDisk {it.value(), file.fileName, std::move(file.note), file.stamp});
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
            files.insert(*known, CardOnDisk {it.key(), it->fileName, std::move(it->note), it->stamp});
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
        files.insert(id, CardOnDisk {it.value(), file.fileName, std::move(file.note), file.stamp});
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

    auto read = readFiles(m_folder, &m_others);
    Files files;
    if (read.ok()) {
        files = std::move(read).value();
        m_folderUnread = false;
    } else {
        logFailure(QStringLiteral("Could not list ") + m_folder + QStringLiteral(": ")
            + read.status().description());
        m_folderUnread = true;
    }

    const auto bytes = m_options.files->read(path(sidecarName));
    const std::optional<QByteArray> data = bytes.ok() ? std::optional(*bytes) : std::nullopt;
    m_sidecarIsNewer = isNewer(data);
    m_sidecarOnDisk = data.has_value();
    // A file of a newer version is still used when it can be read.
    SavedDesk saved;
    if (data) {
        if (auto decoded = SavedDesk::decoded(*data))
            saved = std::move(*decoded);
    }

    m_filesOnDisk = files;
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
    // The identities of cards being typed in stay theirs even when their files are gone.
    QSet<CardID> typed;
    for (const CardID& id : std::as_const(m_beingTyped)) {
        if (m_filesOnDisk.contains(id))
            typed.insert(id);
    }
    QHash<QString, Stamp> others;
    Files read = readListed(m_folder, *listing, &others, nullptr, nullptr, &m_filesOnDisk, typed);
    for (const CardID& id : std::as_const(typed)) {
        const CardOnDisk before = m_filesOnDisk.value(id);
        const auto now = read.find(id);
        if (now != read.end() && now->fileName == before.fileName && now->stamp == before.stamp)
            continue;
        // Another's text that holds all of the card's (its own typing, and more) is taken in:
        // nothing typed is lost. Any other change is met by the card's next save, which keeps
        // both texts.
        if (now != read.end() && !before.lookAgain && holdsText(now->note, before.note))
            continue;
        if (now != read.end())
            read.erase(now);
        CardOnDisk kept = before;
        kept.lookAgain = true;
        read.insert(id, std::move(kept));
    }
    m_filesOnDisk = std::move(read);
    m_others = std::move(others);
    m_mark = 0;
    publishRecord();
    NoteMap notes;
    for (auto it = m_filesOnDisk.constBegin(); it != m_filesOnDisk.constEnd(); ++it)
        notes.insert(it.key(), it->note);
    return notes;
}

namespace {

// Marks of settled saves, unique across stores, so that a desk settled by
// one store never passes as settled by another.
std::uint64_t nextMark()
{
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace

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

bool Library::changedOutside()
{
    FileSystem& fs = *m_options.files;
    if (m_folderUnread)
        return true;
    bool changed = false;
    if (m_sidecarOnDisk && !fs.exists(path(sidecarName))) {
        // The placements were deleted, maybe with the whole folder: the next save writes them again,
        // and the cards whose files went with them.
        m_sidecarOnDisk = false;
        m_folderReplaced = true;
        m_savedOnDisk.reset();
        m_arrangementSaved = false;
        m_mark = 0;
        changed = true;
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
            if (!isCardName(candidate.name) || recorded.contains(candidate.name))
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
            const auto text = fs.readText(file);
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
            if (isCardName(entry.name))
                claimed.insert(CardFileName::parse(stemOf(entry.name)).id);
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
        wrote = fs.createWithoutReplacing(path(fileName), bytesOf(note), &written);
        if (wrote.ok())
            return Fresh {id, stem, fileName, written};
        if (wrote.code() != EEXIST)
            break;
        claimed.insert(id);
    }
    logSaveFailure(QStringLiteral("Could not save ") + fileName + QStringLiteral(": ") + wrote.description());
    return std::nullopt;
}

bool Library::keepOutsideVersion(const Note& theirs, const Desk& desk, SavePass& pass)
{
    const auto fresh = writeFresh(theirs, desk);
    if (!fresh)
        return false;
    m_filesOnDisk.insert(
        fresh->id, CardOnDisk {fresh->stem, fresh->fileName, theirs, Stamp::of(fresh->status)});
    m_stems.insert(fresh->id, {theirs.header, fresh->stem});
    // The next fresh identity must skip this one.
    publishRecord();
    m_news.kept.append(ReturningCard {fresh->id, theirs, std::nullopt, std::nullopt});
    pass.filesChanged = pass.stemsChanged = true;
    pass.settled = false;
    return true;
}

bool Library::followKeptCopy(const CardID& id, const Note& theirs, const Desk& desk)
{
    const auto last = m_keptFor.constFind(id);
    if (last == m_keptFor.constEnd())
        return false;
    const auto kept = m_filesOnDisk.find(*last);
    const Card* card = desk.card(*last);
    if (kept == m_filesOnDisk.end() || !card || card->note != kept->note || kept->lookAgain || !kept->stamp)
        return false;
    // Already held by the copy (an earlier version coming back), or a later one that holds all of it.
    if (holdsText(kept->note, theirs))
        return true;
    if (!holdsText(theirs, kept->note))
        return false;
    FileSystem& fs = *m_options.files;
    const QString file = path(kept->fileName);
    const auto now = fs.status(file, Follow::links);
    if (!now.ok() || Stamp::of(*now) != *kept->stamp)
        return false;
    FileStatus written;
    if (!fs.writeAtomically(file, bytesOf(theirs), &written).ok())
        return false;
    kept->note = theirs;
    kept->stamp = Stamp::of(written);
    m_news.followed.append({*last, theirs});
    return true;
}

bool Library::meetOutside(const CardID& id, const Note& theirs, const CardOnDisk& entry, const Note& ours,
    const Desk& desk, SavePass& pass)
{
    // What the store read or wrote, the card's own text, or text the card
    // already holds (an earlier state of it coming back) needs no copy.
    if (theirs == entry.note || theirs == ours || holdsText(ours, theirs))
        return true;
    if (followKeptCopy(id, theirs, desk)) {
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
    if (entry != m_filesOnDisk.end()) {
        // The foreign file is no card, and is never written again.
        if (foreign)
            m_others.insert(entry->fileName, Stamp::of(*foreign));
        m_filesOnDisk.erase(entry);
    }
    m_stems.remove(card.id);
    m_filesOnDisk.insert(
        fresh->id, CardOnDisk {fresh->stem, fresh->fileName, card.note, Stamp::of(fresh->status)});
    m_stems.insert(fresh->id, {card.note.header, fresh->stem});
    publishRecord();
    m_news.renamed.append({card.id, fresh->id});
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
        const auto text = fs.readText(moved.path);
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
        const FsStatus wrote = fs.writeAtomically(moved.path, bytesOf(note), &written);
        if (!wrote.ok()) {
            logSaveFailure(QStringLiteral("Could not save ") + moved.fileName + QStringLiteral(": ")
                + wrote.description());
            pass.result = false;
            return;
        }
        now = Stamp::of(written);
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

void Library::saveCard(const Card& card, const Desk& desk, SavePass& pass)
{
    FileSystem& fs = *m_options.files;
    const CardID& id = card.id;
    const Note& note = card.note;
    auto known = m_stems.find(id);
    if (known == m_stems.end())
        known = m_stems.insert(id, {note.header, CardFileName::stem(id, note.header)});
    else if (known->first != note.header)
        *known = {note.header, CardFileName::stem(id, note.header)};
    const QString& stem = known->second;

    auto entry = m_filesOnDisk.find(id);
    if (entry == m_filesOnDisk.end()) {
        // A new card: a file of that name that appeared meanwhile is never replaced.
        pass.stemsChanged = true;
        const QString fileName = stem + QStringLiteral(".md");
        FileStatus written;
        const FsStatus wrote = fs.createWithoutReplacing(path(fileName), bytesOf(note), &written);
        if (wrote.code() == EEXIST) {
            // Another program's card has the name (another desk's card of the
            // same second): this one takes a name and identity of its own.
            moveAside(m_filesOnDisk.end(), card, desk, nullptr, pass);
            return;
        }
        if (!wrote.ok()) {
            logSaveFailure(
                QStringLiteral("Could not save ") + fileName + QStringLiteral(": ") + wrote.description());
            pass.result = false;
            return;
        }
        m_filesOnDisk.insert(id, CardOnDisk {stem, fileName, note, Stamp::of(written)});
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
    if (now.ok() && (!entry->stamp || *entry->stamp != Stamp::of(*now))) {
        const auto onDisk = fs.readText(file);
        if (!onDisk.ok() && onDisk.status().code() == EILSEQ) {
            // Bytes that are not text are no card, and are never written over.
            moveAside(entry, card, desk, &*now, pass);
            return;
        }
        if (onDisk.ok()) {
            const Note theirs = Note::fromMarkdown(*onDisk);
            form = theirs.source;
            if (!meetOutside(id, theirs, *entry, note, desk, pass)) {
                pass.result = false;
                return;
            }
            // The record may have grown.
            entry = m_filesOnDisk.find(id);
        }
    }
    Note saved = note;
    saved.source = std::move(form);
    saved.source = saved.markdown();
    FileStatus written;
    const FsStatus wrote = fs.writeAtomically(file, saved.source.toUtf8(), &written);
    if (!wrote.ok()) {
        // The entry keeps the note it had, under the name it now has.
        logSaveFailure(
            QStringLiteral("Could not save ") + entry->fileName + QStringLiteral(": ") + wrote.description());
        pass.result = false;
        return;
    }
    entry->note = std::move(saved);
    entry->stamp = Stamp::of(written);
    entry->lookAgain = false;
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
    const auto published = qScopeGuard([this, &pass] {
        if (pass.filesChanged)
            publishRecord();
    });

    if (!fs.exists(m_folder)) {
        if (!createFolder())
            return false;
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
        logSaveFailure(m_folder + QStringLiteral(" is not a folder"));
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
                        + QStringLiteral(" to the Trash: ") + trashed.status().description());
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

    const bool arrangementKept = onlyEdits && m_arrangementSaved && !pass.stemsChanged;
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
    const SavedDesk mapped = desk.saved().mapped([&](const CardID& id) {
        const auto entry = m_filesOnDisk.constFind(id);
        if (entry != m_filesOnDisk.constEnd())
            return CardID(entry->stem);
        const auto wantedStem = m_stems.constFind(id);
        return CardID(wantedStem != m_stems.constEnd() ? wantedStem->second : id.rawValue);
    });

    if (m_savedOnDisk && *m_savedOnDisk == mapped) {
        m_arrangementSaved = true;
        return true;
    }
    if (m_folderUnread)
        return true;
    const auto existing = fs.read(path(sidecarName));
    // The file as this store last wrote it is of this version: only another's is parsed.
    m_sidecarIsNewer = existing.ok() && *existing != m_sidecarWritten && isNewer(*existing);
    if (m_sidecarIsNewer)
        return true;
    const QByteArray encoded = mapped.encoded();
    const FsStatus wrote = fs.writeAtomically(path(sidecarName), encoded);
    if (!wrote.ok()) {
        logSaveFailure(QStringLiteral("Could not save the sidecar: ") + wrote.description());
        return false;
    }
    m_sidecarOnDisk = true;
    m_savedOnDisk = mapped;
    m_arrangementSaved = true;
    m_sidecarWritten = mapped.version == SavedDesk::currentVersion ? encoded : QByteArray();
    return true;
}

bool Library::wouldBecomeCard(const QString& file, const QString& notesFolder)
{
    const QString name = nameOf(QDir::cleanPath(file));
    if (!isCardName(name))
        return false;
    const QString parent = resolved(parentOf(QDir::cleanPath(file)));
    for (const QString& folder :
        {notesFolder, notesFolder + QStringLiteral("/Backlog"), notesFolder + QStringLiteral("/Archive")}) {
        if (parent == resolved(folder))
            return true;
    }
    return false;
}

// Shelves

QString Library::shelfFolder(Shelf shelf) const
{
    return m_folder + u'/' + folderName(shelf);
}

QString Library::colorsPath(Shelf shelf) const
{
    return shelfFolder(shelf) + u'/' + colorsName;
}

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
        const auto text = fs.readText(file);
        if (!text.ok())
            return StayReason::of(fs.exists(file) ? StayReason::Case::failed : StayReason::Case::gone);
        return Source {file, shelved->fileName, Note::fromMarkdown(*text)};
    }
    const auto& trashed = std::get<CardFile::Trashed>(move.file.where);
    const auto text = fs.readText(trashed.path);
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
    const auto bytes = m_options.files->read(colorsPath(shelf));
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
    const auto bytes = m_options.files->read(colorsPath(shelf));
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
