#pragma once

#include "fs/FileStatus.h"
#include "fs/FsStatus.h"

#include <QList>
#include <QString>

#include <optional>

namespace pinwick {

struct DirEntry {
    QString name;
    EntryKind kind = EntryKind::other; // a link is reported as a link
    // Through links, when asked for; none when it could not be read.
    std::optional<FileStatus> status = std::nullopt;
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
// With `statuses`, each entry's status is read too, by name in the open
// folder (many times cheaper than a path each).
FsResult<Listing> listFolder(const QString& folder, bool statuses = false);

} // namespace pinwick
