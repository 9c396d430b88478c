#pragma once

#include <QString>

#include <optional>

namespace pinwick {

// The socket file through which pinwick-mcp reaches the application for one notes folder.
struct Endpoint {
    QString path; // empty when no private directory could be had: nothing listens there

    // The socket of the default notes folder, or of a chosen one, in `directory`.
    Endpoint(const std::optional<QString>& scratchFolder, const QString& directory);
    // The same in userTemporaryDirectory().
    static Endpoint forFolder(const std::optional<QString>& scratchFolder);

    // A directory private to this user: $XDG_RUNTIME_DIR, /run/user/<uid>, or /tmp/pinwick-<uid> (made
    // 0700), whichever is first a real directory owned by us with no group or other access. Never a
    // shared one: none when all three fail.
    static std::optional<QString> userTemporaryDirectory();
    // The folder's real path; missing trailing components are kept as given.
    static QString resolved(const QString& folder);
    // 16 lower-case hex digits of the SHA-256 of the resolved path.
    static QString tag(const QString& folder);

    // The file the application holds locked while it runs for this notes folder.
    QString lockPath() const;
};

} // namespace pinwick
