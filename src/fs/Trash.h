#pragma once

#include "fs/FsStatus.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace pinwick {

// The freedesktop.org Trash, so that the user can find and restore what we
// put there with any file manager. A file on the home trash's device goes to
// the home trash, which is made 0700 when missing; a file on another device
// goes to that device's $topdir/.Trash/$uid or $topdir/.Trash-$uid. Nothing
// is ever copied across devices: when no trash on the file's device can be
// used, the file stays where it is and the move fails.
class Trash {
public:
    // Follows $XDG_DATA_HOME and $HOME at every call.
    Trash() = default;
    // A fixed home trash folder.
    explicit Trash(QString homeTrash);

    // $XDG_DATA_HOME/Trash when that is an absolute path, else
    // $HOME/.local/share/Trash; empty when neither can be found.
    static QString homeTrashPath();

    // Moves the file (a link itself, not what it points to) into the trash,
    // with its .trashinfo, and gives its path inside the trash.
    FsResult<QString> put(const QString& path) const;

    // Moves a trashed file back to destination without replacing anything
    // there, then removes its .trashinfo.
    FsStatus restore(const QString& trashedFile, const QString& destination) const;

    // Puts the file into the given trash folder (made when missing). Path= is
    // written relative to relativeTo when that is given, else absolute.
    static FsResult<QString> putInto(
        const QString& trashFolder, const QString& relativeTo, const QString& path, const QDateTime& deleted);

    // The .trashinfo of a file in a trash's files folder; empty for any other path.
    static QString infoFileOf(const QString& trashedFile);

private:
    std::optional<QString> m_homeTrash;
};

} // namespace pinwick
