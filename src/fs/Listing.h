#pragma once

#include "fs/FileStatus.h"
#include "fs/FsStatus.h"

#include <QList>
#include <QString>

namespace pinwick {

struct DirEntry {
    QString name;
    EntryKind kind = EntryKind::other; // a link is reported as a link
};

// The entries of one folder, "." and ".." left out, in the order the
// system gives them.
struct Listing {
    QList<DirEntry> entries;
    // Entries whose names are not UTF-8: no path of ours can name them,
    // but they still make the folder non-empty.
    qsizetype undecodable = 0;

    bool isEmpty() const { return entries.isEmpty() && undecodable == 0; }
};

// Fails with the errno of opendir or readdir: a folder that cannot be read
// is never an empty one.
FsResult<Listing> listFolder(const QString& folder);

} // namespace pinwick
