#pragma once

#include "fs/FileSystem.h"
#include "model/CardColor.h"
#include "model/CardID.h"
#include "model/Note.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pinwick {

// Cards the notes folder could not take as the application ended (a full disk, a file in the
// folder's place), kept in a place of the program's own until a start on the same notes folder
// brings them back. One file per end, named "pinwick-unsaved-<time>-<process>.json"; the places are
// tried in order and the first that takes the file holds it.
class Rescue {
public:
    struct Card {
        CardID id;
        Note note;
        CardColor color = CardColor::clay;
        // What the card's file held when the save failed; none for a card that had no file yet. The
        // card comes back into itself only while its file still holds that.
        std::optional<QString> saved;
        friend bool operator==(const Card&, const Card&) = default;
    };
    struct Kept {
        QString file;
        QList<Card> cards;
    };
    // A file named as ours that holds no cards that can be read, renamed so that no start reads it again.
    struct SetAside {
        QString file;
        QString as;
        friend bool operator==(const SetAside&, const SetAside&) = default;
    };

    Rescue(QString notesFolder, std::shared_ptr<FileSystem> files);

    // Writes the cards into the first of the places that takes them, readable by the user alone: the
    // file written, or none when no place did. A place whose name ends in XXXXXX is a folder of a fresh
    // name, made 0700 as mkdtemp makes it, only when the places before it failed.
    std::optional<QString> keep(const QList<Card>& cards, const QStringList& places, const QDateTime& now);
    // The cards kept for this notes folder in the places, oldest first. A file that cannot be read
    // whole (cut short, not JSON, not of this shape, a card without its text, larger than any we write)
    // is set aside, never deleted, and listed in `setAside`; a file kept for another notes folder is
    // left as it is.
    QList<Kept> find(const QStringList& places, QList<SetAside>* setAside = nullptr);
    // Their cards are saved in the notes folder now.
    void release(const QStringList& files);

    // The places on a normal system, most wanted first: $XDG_STATE_HOME/pinwick (by default
    // ~/.local/state/pinwick), then the folders the caller adds (the runtime folder, a private one
    // in the temporary folder).
    static QString stateFolder();

private:
    QString m_folder;
    std::shared_ptr<FileSystem> m_files;
};

} // namespace pinwick
