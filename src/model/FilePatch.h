#pragma once

// A save over the file a note was read from, as a patch of that file: the
// lines the card did not change are copied from it byte for byte (markers,
// indentation, escapes, line ends), and within a changed line only the
// changed stretch is written anew.

#include "model/Note.h"

#include <QString>
#include <QStringList>

namespace pinwick::CardMarkdown {

// `source` with the note's changes made in it; `source` itself when the note
// is what it reads as. A changed line that reads as a line of an `earlier`
// file (latest last) did is written with that line's bytes.
QString patchedFile(const Note& note, const QString& source, const QStringList& earlier = {});

} // namespace pinwick::CardMarkdown
