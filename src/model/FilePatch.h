#pragma once

// A save over the file a note was read from, as a patch of that file: the
// lines the card did not change are copied from it byte for byte (markers,
// indentation, escapes, line ends), and within a changed line only the
// changed stretch is written anew.

#include "model/Note.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace pinwick::CardMarkdown {

// An earlier file's lines as read, found by what they read as.
class EarlierLines;

// What a note's earlier files read as, each worked out by the first save
// that needs it and kept for the saves after it, so that a save reads no
// file but its own. Copies of a note share it, on any thread.
class EarlierReads {
public:
    // What `file` reads as, when it is kept: `file` itself, not an equal text.
    std::shared_ptr<const EarlierLines> find(const QString& file) const;
    // Keeps what `file` reads as, and forgets the files no longer in `files`.
    void keep(const QString& file, std::shared_ptr<const EarlierLines> lines, const QStringList& files);

private:
    struct Kept {
        QString file;
        std::shared_ptr<const EarlierLines> lines;
    };
    mutable std::mutex m_lock;
    QList<Kept> m_kept;
};

// `source` with the note's changes made in it; `source` itself when the note
// is what it reads as. A changed line that reads as a line of an `earlier`
// file (latest last) did is written with that line's bytes; `reads` keeps
// what those files read as for the saves after this one.
QString patchedFile(
    const Note& note, const QString& source, const QStringList& earlier = {}, EarlierReads* reads = nullptr);

} // namespace pinwick::CardMarkdown
