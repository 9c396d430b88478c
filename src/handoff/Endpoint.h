#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pinwick {

// The socket file through which pinwick-mcp reaches the application for one notes folder.
struct Endpoint {
    QString path; // empty when no private directory could be had: nothing listens there
    // Why path is empty, one clause naming the folder ("/tmp/pinwick-1000 belongs to another user").
    QString problem;
    // The file the application holds locked while it runs for this notes folder; empty without a place.
    QString lock;
    QString lockProblem; // why lock is empty

    // The socket of the default notes folder, or of a chosen one, in `directory`. A chosen folder that
    // is the default one, however named, gets the default's socket: one desk per folder. The lock is
    // named after the notes folder itself, in `lockDirectory` (empty: beside the socket).
    Endpoint(const std::optional<QString>& scratchFolder, const QString& directory,
        const QString& lockDirectory = {});
    // The socket in the user's runtime folder when it is private, writable and short enough for the
    // socket's name, else in ownFolder(); the lock in ownFolder() (beside the socket without one).
    static Endpoint forFolder(const std::optional<QString>& scratchFolder);

    struct RuntimeFolder {
        std::optional<QString> path;
        QString problem; // when there is no path
    };
    // The private directory every program of this user finds without the environment, which an AI tool
    // may have stripped or replaced: /run/user/<uid>, or /tmp/pinwick-<uid> (made 0700), or the cache
    // folder of the home the password database names (.cache/pinwick, made 0700), whichever is first a
    // real directory owned by us with no group or other access. The locks live here, so that two
    // programs that see different runtime folders still meet on one notes folder.
    static RuntimeFolder ownFolder();
    // The home folder of the password database's entry for us; $HOME without an entry.
    static QString homeFolder();
    // Makes the folder 0700 when it is missing, then checks it as ssh-agent and tmux check theirs: a
    // real folder (not a link) owned by us, with no access for group or others. None when it passes.
    static std::optional<QString> claimPrivate(const QString& folder);
    // The same checks, on a folder that is there: nothing is made.
    static bool isPrivateFolder(const QString& folder);

    // 16 lower-case hex digits of the SHA-256 of the folder's resolved path.
    static QString tag(const QString& folder);

    QString lockPath() const { return lock; }
};

} // namespace pinwick
