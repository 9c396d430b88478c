#pragma once

#include "fs/FileSystem.h"
#include "model/CardColor.h"
#include "model/CardID.h"
#include "model/Desk.h"
#include "model/Grid.h"
#include "model/Note.h"
#include "model/SavedDesk.h"
#include "store/Pile.h"
#include "store/ShelfColors.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace pinwick {

// The one reader and writer of the notes folder for the desk: every card is a
// Markdown file there, and the arrangement of the desk is ".cards.json" beside
// them. A save writes only what changed; the files of cards that left go to
// the Trash. Failures are logged and reported through the results and flags;
// nothing is shown. Main thread only.
class Library {
public:
    struct Options {
        // Write the welcome card into a folder that load had to make and that is empty.
        bool welcomesNewFolder = false;
        std::shared_ptr<FileSystem> files = FileSystem::standard();
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        // Clear the temporary files that a killed process left in the folder and
        // its shelves: only for the one process that holds the folder's lock.
        bool clearsTemporaryFiles = false;
    };

    // A file of the notes folder that would be a card but for its size: it is
    // never read nor written, and stays as it is.
    struct TooLarge {
        QString fileName;
        qint64 size = 0;
        // The card whose file it was: its text went to a file of its own.
        std::optional<CardID> card;
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };

    // A card file that was a symbolic link: the save put the card's text in a file of its own
    // there, and the file the link led to is as it was.
    struct ReplacedLink {
        QString fileName;
        // As the link held it; empty when it could not be read.
        QString target;
        friend bool operator==(const ReplacedLink&, const ReplacedLink&) = default;
    };

    // What the reads and saves met that other programs did, for the desk to take in.
    struct OutsideNews {
        // Outside versions of cards that also had unsaved text: kept as cards
        // of their own, already in their files, for the top of the stack.
        QList<ReturningCard> kept;
        // Cards whose files were moved to a shelf: their text went there too. And cards of a sync
        // engine's conflict copy whose words another card's file holds already.
        QList<CardID> left;
        // Cards whose files hold bytes that are not text now: their text went
        // to a file of its own under a new identity (old, new).
        QList<std::pair<CardID, CardID>> renamed;
        // Kept copies that took a later outside version of the same card, one
        // that holds all of their text: the desk shows it (copy, text).
        QList<std::pair<CardID, Note>> followed;
        // Files too large to be cards, each given once per store: at load, when
        // a rescan meets one, or when a save meets a card's file grown so large.
        QList<TooLarge> tooLarge;
        // Card files that were links, each given when a save replaced it.
        QList<ReplacedLink> replacedLinks;
        bool isEmpty() const
        {
            return kept.isEmpty() && left.isEmpty() && renamed.isEmpty() && followed.isEmpty()
                && tooLarge.isEmpty() && replacedLinks.isEmpty();
        }
    };

    // Reads nothing yet.
    Library(QString folder, Options options);

    // The welcome card: five unchecked to-dos with the chip words.
    static Note welcomeNote();

    // Makes the folder when needed, reads the card files and the arrangement,
    // and builds the desk from them.
    Desk load(GridShape shape);
    // The card files as they are now; none when the folder cannot be listed.
    // A card whose file is missing stays until a rescan a watcher round later
    // still misses it.
    std::optional<NoteMap> rescan();
    // Whether the last rescan kept cards whose files it missed, or the last look missed the
    // arrangement file: the folder is to be read again after a watcher round.
    bool looksForMissingFiles() const;
    // Whether a file changed under a card that keeps its own text: the next
    // save meets it (keeps the other version too, and writes the card's).
    bool looksAgainAtFiles() const;
    // Whether the folder differs from what the store last read or wrote there:
    // a card file added, removed or touched since, or the arrangement file gone
    // (then the next save writes it again). Our own writes are no change.
    bool changedOutside();
    // What the load, rescans and saves since the last call met; the desk must
    // take it in before the next save.
    OutsideNews takeNews();
    // Writes what changed; false when the folder could not be made, a file of
    // the desk could not be written or trashed, or the arrangement not written.
    bool save(const Desk& desk);
    // The same, and when everything was saved the desk is marked settled: the
    // next save of it, with nothing saved in between, looks only at the cards
    // it edited since (Desk::changes) and builds the arrangement only when
    // something else changed.
    bool save(Desk& desk);

    const QString& folder() const { return m_folder; }
    bool folderUnread() const { return m_folderUnread; }
    bool sidecarIsNewer() const { return m_sidecarIsNewer; }
    // The last save wrote every card and failed only at the arrangement file.
    bool onlyArrangementUnsaved() const { return m_onlyArrangementUnsaved; }
    // The error the last save met first (ENOTDIR when a file took the folder's name), for the
    // alert to name its cause; 0 when it met none or none is known.
    int saveFailureCode() const { return m_saveFailureCode; }
    // The path of the file recorded for a card of the desk.
    std::optional<QString> fileOf(const CardID& id) const;
    // Whether the card's file holds this note as last read or written.
    bool holds(const CardID& id, const Note& note) const;
    // The note the card's file held as last read or written; none for a card without a file. A card
    // whose file went with its folder (a disk or share that dropped out) keeps the note last read or
    // written there, so that it can go back into that file once the folder is back as it was.
    std::optional<Note> savedNote(const CardID& id) const;
    const std::shared_ptr<FileSystem>& files() const { return m_options.files; }
    // The cards the user is typing in now. Their text is never replaced under
    // the keys: a rescan leaves it as it is and the next save meets what
    // changed; a card whose file went to a shelf stays, its text written
    // there, until it is no longer typed in.
    void setBeingTyped(QSet<CardID> ids) { m_beingTyped = std::move(ids); }

    // A shelf's cards, newest first.
    PileList list(Shelf shelf);

    struct FileMove {
        CardFile file;
        Location to;
        // The colour to record on a destination shelf; none keeps the source shelf's.
        std::optional<CardColor> color;
        // Written back when the card is in the Trash and its file is no longer there.
        std::optional<Note> note;
    };
    struct FileMoved {
        CardFile file; // where the file is now
        Note note;
        std::optional<CardColor> keptColor; // the colour the source shelf had for it
        friend bool operator==(const FileMoved&, const FileMoved&) = default;
    };
    using MoveResult = std::variant<FileMoved, StayReason>;
    // Moves card files between the desk, the shelves and the Trash; one result
    // per move, in order. A file is never replaced and keeps its name.
    QList<MoveResult> move(const QList<FileMove>& moves);

    // Many moves done a part at a time, so that the caller's event loop turns
    // in between: moveSome with each part (syncMoves before the turn ends),
    // then finishMove, which syncs and writes the shelves' colours. Each
    // folder is looked at once per batch.
    class MoveBatch {
    private:
        friend class Library;
        QMap<Shelf, QMap<QString, CardColor>> m_colors;
        // Whether each shelf the batch met could be listed (and, as a destination, was there or made).
        QMap<Shelf, bool> m_listed;
        QMap<Shelf, bool> m_made;
        // Folders with renames not yet synced.
        QSet<QString> m_unsynced;
        // The card names of each destination folder, listed once and kept up
        // with the batch's own moves: stem -> file names.
        QHash<QString, QMultiHash<QString, QString>> m_names;
    };
    QList<MoveResult> moveSome(MoveBatch& batch, const QList<FileMove>& moves);
    // Syncs the folders of the renames so far: what moved survives a crash.
    void syncMoves(MoveBatch& batch);
    void finishMove(MoveBatch& batch);
    // Cards a batch brought to the notes folder stay out of a save's reach
    // (their files are not sent to the Trash as cards that left the desk)
    // until the desk has them: the desk took these in.
    void arrivalsTaken(const QList<CardID>& ids);

    // Whether a Markdown file saved there would be read as a card: directly in
    // the notes folder, its Backlog or its Archive, through links and in any
    // letter case.
    static bool wouldBecomeCard(const QString& file, const QString& notesFolder);

private:
    // What identifies a file's content as the store last read or wrote it:
    // a rename keeps it, a write by anyone changes it.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        static Stamp of(const FileStatus& status)
        {
            return {status.device, status.inode, status.size, status.modifiedNs};
        }
        bool sameFile(const FileStatus& status) const
        {
            return device == status.device && inode == status.inode;
        }
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    // The bytes of a card file Pinwick wrote past the limit for others' files: only a file that holds
    // them is read as that card, whatever its stamp says (a touch, a copy renamed over it).
    struct Grown {
        qint64 size = 0;
        QByteArray sha256;
        // None for bytes within the limit: those are read as any card's.
        static std::optional<Grown> of(const QByteArray& bytes);
        friend bool operator==(const Grown&, const Grown&) = default;
    };
    // What the store believes a card's file holds. The real file name is kept
    // beside the stem: "notes.MD" is written as "notes.MD", never "notes.md".
    struct CardOnDisk {
        QString stem;
        QString fileName;
        Note note;
        // None when not known (the file came from a shelf).
        std::optional<Stamp> stamp;
        // The file changed, moved or vanished under a card being typed in:
        // the next save looks at it even when the text is the same.
        bool lookAgain = false;
        // A kept copy that took the other side's later text: the text the desk
        // shows for it until it takes the news, which a save must not write back.
        std::optional<Note> followedFrom = std::nullopt;
        // When a rescan first missed the file: a sync engine removes a file
        // before it renames the new one in, so the card stays for a watcher round.
        std::optional<QDateTime> missingSince = std::nullopt;
        // A sync engine set the file aside as a conflict copy to move another
        // version in: the card keeps its text as if typed in, until a save met
        // the version moved in.
        bool keepsOwnText = false;
        // This desk's own words, found only in a sync engine's conflict copy, which the engine may
        // delete: the next save moves the card to a file of its own and leaves the copy alone.
        bool wantsOwnFile = false;
        // With wantsOwnFile: another computer's words of this card, set aside by the sync engine while
        // the card's file held this desk's text. They go into the copy kept for that card, which
        // follows them, or else into a file of their own that becomes that copy.
        std::optional<CardID> copyOf = std::nullopt;
        // For a file Pinwick wrote past the limit: its bytes then.
        std::optional<Grown> grown = std::nullopt;
    };
    // Where a card file that left its recorded name went.
    struct Moved {
        QString path;
        QString fileName;
        FileStatus status;
        std::optional<Shelf> shelf;
    };
    using Files = QHash<CardID, CardOnDisk>;
    using ColorCache = QMap<Shelf, QMap<QString, CardColor>>;
    struct Source {
        QString path;
        QString fileName;
        Note note;
        // The stamp recorded for a file of the desk, or known for a file of a shelf.
        std::optional<Stamp> stamp = std::nullopt;
    };

    bool createFolder();
    // The folder's identity now, none when it is no folder (or cannot be looked at).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> folderIdentity();
    void writeWelcomeCard();
    // A shelf file's note as last read, or as a move put it there.
    struct KnownNote {
        Stamp stamp;
        Note note;
    };
    using KnownNotes = QHash<QString, KnownNote>;
    // Card-named files that are no cards (not text, or a twin in letter case)
    // go to `others` with their stamps. With `known`, a file whose stamp is the
    // known one is not read again; `known` becomes what this listing found.
    // With `tooLarge`, the files that would be cards but for their size are listed there.
    // A file larger than that is a card only when it holds the bytes `grown` gives for its stem (the
    // saved desk's record of what Pinwick wrote), or with `recorded`, those recorded for it.
    FsResult<Files> readFiles(const QString& folder, QHash<QString, Stamp>* others = nullptr,
        KnownNotes* known = nullptr, QList<TooLarge>* tooLarge = nullptr,
        const QMultiHash<QString, Grown>& grown = {});
    // The same for a listing taken already; `allRead` tells whether every card-named file had a
    // stamp and was read or known. With `recorded`, a file recorded there keeps its card's identity,
    // and a file that claims an identity taken so (or in `reserved`) is known by its whole stem.
    Files readListed(const QString& folder, const Listing& listing, QHash<QString, Stamp>* others,
        KnownNotes* known, bool* allRead = nullptr, const Files* recorded = nullptr,
        const QSet<CardID>& reserved = {}, QList<TooLarge>* tooLarge = nullptr,
        const QMultiHash<QString, Grown>& grown = {});
    // The bytes of a card file larger than the limit when they are exactly those Pinwick wrote (one of
    // `grown`), and which; EFBIG when they are others.
    FsResult<std::pair<QByteArray, Grown>> readGrown(
        const QString& file, qint64 size, const QList<Grown>& grown);
    // Meets the sync engine's conflict copies of the card files among the files read:
    // one holding what the store last read or wrote for a card (the engine resolved
    // the conflict against this desk) makes that card keep its text (added to
    // `keeping`); one whose text the card or its kept copy holds is no card. A copy of no card the store
    // knows (every copy at start) is no card when a card holds its text, else a card that wants a file of
    // its own.
    // A copy that was a card already stops being one once another card holds its text, unless this desk
    // wrote it or it is being typed in; those cards are added to `ended`.
    void meetConflictCopies(
        Files& read, QHash<QString, Stamp>& others, QSet<CardID>& keeping, QSet<CardID>* ended = nullptr);
    // Gives the files too large to be cards that were not given yet, leaving out
    // those still recorded as cards' files: the card's next save meets them.
    void tellTooLarge(const QList<TooLarge>& found);
    // A shelf's card-named files with their stamps and the cards they gave, newest first, kept
    // up with the store's own moves: the listing after a move of thousands compares stamps, it
    // does not read, identify and order every card again.
    struct ShelfList {
        // Edited (ms) and identity: later edits first, equal times by identity.
        using Key = std::pair<qint64, CardID>;
        struct Order {
            bool operator()(const Key& a, const Key& b) const
            {
                return a.first != b.first ? a.first > b.first : a.second < b.second;
            }
        };
        // Every card-named file, cards or not, by name; and their stems.
        QHash<QString, Stamp> stamps;
        QSet<QString> stems;
        // The cards, by file name and in the list's order.
        QHash<QString, Key> keys;
        QSet<CardID> ids;
        std::map<Key, PileCard, Order> cards;
        // Identities claimed by more than one stem: a move in or out may change which card has them.
        QSet<CardID> contested;
        // The list as last given, none when the cards changed since.
        std::optional<PileList> list;

        static std::optional<ShelfList> of(const Listing& listing, const Files& files, Shelf shelf);
        bool matches(const Listing& listing) const;
        // False when the card cannot be added or taken without building the list again.
        bool add(const QString& fileName, const Stamp& stamp, const Note& note, Shelf shelf);
        bool take(const QString& fileName);
        const PileList& ordered();
    };
    QString path(const QString& fileName) const { return m_folder + u'/' + fileName; }
    QString shelfFolder(Shelf shelf) const;
    std::optional<QSet<QString>> cardNamesIn(Shelf shelf);
    bool makeFolder(Shelf shelf);
    // Whether the shelf can be listed, asked once per batch.
    bool listed(Shelf shelf, MoveBatch& batch);
    std::variant<Source, StayReason> source(const FileMove& move, MoveBatch& batch);
    // Whether the folder has another file of the source's stem, its ".md" in other letter case.
    bool holdsTwin(const QString& folder, const Source& source, MoveBatch& batch);
    QMultiHash<QString, QString>& namesIn(const QString& folder, MoveBatch& batch);
    std::optional<StayReason> carry(
        const FileMove& move, const Source& source, const QString& destination, MoveBatch& batch);
    MoveResult moveOne(const FileMove& move, MoveBatch& batch);
    QMap<QString, CardColor>& colorsOf(Shelf shelf, ColorCache& cache);
    QMap<QString, CardColor> readColors(Shelf shelf);
    // `names`: the folder's card names as a batch followed them; none lists the folder.
    void writeColors(const QMap<QString, CardColor>& colors, Shelf shelf,
        const QMultiHash<QString, QString>* names = nullptr);
    // A shelf's colour file as last read or written, parsed.
    struct ColorFile {
        QByteArray bytes;
        std::optional<qint64> version;
        std::optional<ShelfColors> decoded;
        bool parsed = false;
    };
    const ColorFile& colorFile(Shelf shelf, const QByteArray& bytes);
    QString colorsPath(Shelf shelf) const;

    // The identities of m_filesOnDisk, shared with the desks this store built.
    void publishRecord();

    // What one save did, beyond its result.
    struct SavePass {
        bool result = true;
        // Nothing left to try again: a later save may skip what this one saw.
        bool settled = true;
        bool filesChanged = false;
        bool stemsChanged = false;
        // A file past the limit was written, or one came back within it: the arrangement records them.
        bool grownChanged = false;
    };
    // Writes a card's file atomically, never through a link: a link there is replaced by the file,
    // and the news says so.
    FsStatus writeCardFile(
        const QString& file, const QString& fileName, const QByteArray& bytes, FileStatus* written);
    // Records what a card's file holds now that these bytes were written to it.
    void wrote(CardOnDisk& entry, const QByteArray& bytes, SavePass& pass);
    // Before bytes past the limit go to a card's file (of that stem), the arrangement records them beside
    // what the file holds now: a crash before the write or after it leaves a file the next start knows.
    void recordComing(
        const QString& stem, const std::optional<Grown>& before, const QByteArray& bytes, const Desk& desk);
    bool saveDesk(const Desk& desk, bool& settled);
    void saveCard(const Card& card, const Desk& desk, SavePass& pass);
    // Forgets the recorded files the folder no longer has, so that the save writes them again.
    void forgetMissingFiles(SavePass& pass);
    std::optional<Moved> findMoved(const CardID& id, const CardOnDisk& entry);
    // Writes a note into a new file under an identity free on the desk, in
    // the record and in the folder as it is now: a name that another program
    // took meanwhile takes the next. None when it could not be written.
    struct Fresh {
        CardID id;
        QString stem;
        QString fileName;
        FileStatus status;
        QByteArray bytes;
    };
    std::optional<Fresh> writeFresh(const Note& note, const Desk& desk);
    // Writes the words of a sync engine's conflict copy into a card file named from the copy's name (the
    // title and the moment the engine met the conflict), so that every desk reading the copy makes the
    // same file; one that finds that file holding the words already takes it as it is. None when it
    // could not be written, or when a card the store knows has that file and those words (`held`).
    std::optional<Fresh> writeFromConflict(
        const QString& copyName, const Note& note, const Desk& desk, bool& held);
    // Writes the outside text of a file as a new card; false when it could not.
    bool keepOutsideVersion(const Note& theirs, const Desk& desk, SavePass& pass);
    // Meets the outside text of a card's file: kept as a card of its own
    // unless the card's text already holds it. False when it could not be kept.
    bool meetOutside(const CardID& id, const Note& theirs, const CardOnDisk& entry, const Note& ours,
        const Desk& desk, SavePass& pass);
    // The copy kept last for the card takes a later outside version that holds
    // all of it, when nobody changed the copy since; false when it cannot.
    bool followKeptCopy(const CardID& id, const Note& theirs, const Desk& desk, SavePass& pass);
    // The card's text goes to a file of its own under a new identity, and the
    // desk follows (news.renamed); `foreign`, when given, is the file it
    // leaves, which is no card and is never written again.
    void moveAside(
        Files::iterator entry, const Card& card, const Desk& desk, const FileStatus* foreign, SavePass& pass);
    // The same for a card of a sync engine's conflict copy: its words go to the file every desk gives
    // them, and the copy stays the engine's.
    void moveOutOfConflictCopy(Files::iterator entry, const Card& card, const Desk& desk, SavePass& pass);
    // The card's text is in the fresh file, under the fresh identity, and the desk follows (news.renamed).
    void movedTo(Files::iterator entry, const Card& card, const Fresh& fresh, SavePass& pass);
    // The card's file went to a shelf: its text goes there too, and the card
    // leaves the desk once it is no longer typed in.
    void followToShelf(
        Files::iterator entry, const Moved& moved, const Card& card, const Desk& desk, SavePass& pass);
    // Logs a failure once in an episode of failing saves; with the error's code, the first one
    // a save meets is kept for the alert.
    void logSaveFailure(const QString& message);
    void logSaveFailure(const QString& message, int code);
    bool saveArrangement(const Desk& desk);

    QString m_folder;
    Options m_options;
    Files m_filesOnDisk;
    // The mark of the last save that settled its desk, 0 when the records
    // changed since; and whether the last save's arrangement is the one on disk.
    std::uint64_t m_mark = 0;
    bool m_arrangementSaved = false;
    std::shared_ptr<QSet<CardID>> m_recorded = std::make_shared<QSet<CardID>>();
    std::optional<SavedDesk> m_savedOnDisk;
    bool m_sidecarIsNewer = false;
    bool m_folderUnread = false;
    bool m_onlyArrangementUnsaved = false;
    int m_saveFailureCode = 0;
    int m_createFailureCode = 0;
    // The arrangement file was there when last read, or written by us; and when a look first
    // missed it since.
    bool m_sidecarOnDisk = false;
    std::optional<QDateTime> m_sidecarMissingSince;
    // The notes folder as last seen, and whether it may have been replaced since (something else stood
    // at its path, or its arrangement file went): then the next save looks for the files it recorded.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_folderSeen;
    bool m_folderReplaced = false;
    // Bytes about to be written past the limit to the file of a stem, recorded beside the others.
    std::optional<std::pair<QString, Grown>> m_comingGrown;
    // What the store last read or wrote for cards whose files it forgot when their folder went or was
    // replaced: what their files held, should that folder come back.
    QHash<CardID, Note> m_forgotten;
    // The bytes of the arrangement file this store last wrote, of this version.
    QByteArray m_sidecarWritten;
    // Card-named files of the folder that are no cards, as last seen.
    QHash<QString, Stamp> m_others;
    OutsideNews m_news;
    // The names of the files given as too large to be cards.
    QSet<QString> m_toldTooLarge;
    // The notes of the shelves' files, so that listing a large shelf again
    // reads only what changed.
    QMap<Shelf, KnownNotes> m_shelfNotes;
    QMap<Shelf, std::optional<ShelfList>> m_shelfLists;
    QMap<Shelf, ColorFile> m_colorFiles;
    // Cards a move brought in that the desk has not taken yet.
    QSet<CardID> m_arriving;
    QSet<CardID> m_beingTyped;
    // The files last written for each card, and their texts: a sync engine that sets one of them
    // aside as a conflict copy chose another version over this desk's text.
    struct Written {
        Stamp stamp;
        Note note;
    };
    QHash<CardID, QList<Written>> m_written;
    // The copy kept last of each card's outside versions: two desks typing in
    // one card make one copy each, which follows the other desk's typing.
    QHash<CardID, CardID> m_keptFor;
    // Renames refused because another file has the name: not tried again
    // until the title changes or the folder is read again.
    QHash<CardID, QString> m_refusedRenames;
    // The failures logged since the last save that succeeded.
    QSet<QString> m_loggedFailures;
    // Each card's header and the stem it gives, so that a save of one edit
    // does not clean every title again.
    QHash<CardID, std::pair<QString, QString>> m_stems;
    // The same for cards a move took off the desk, so that an Undo bringing thousands back does
    // not clean every title again.
    QHash<CardID, std::pair<QString, QString>> m_stemsAway;
};

} // namespace pinwick
