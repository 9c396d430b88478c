#pragma once

// What the store's units share about card files: which names are cards, how a
// note is written, and how a failure is logged.

#include "model/Note.h"
#include "model/SavedDesk.h"
#include "store/SidecarVersion.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pinwick::cardfiles {

inline const QString sidecarName = QStringLiteral(".cards.json");
inline const QString colorsName = QStringLiteral(".colors.json");

inline void logFailure(const QString& message)
{
    qWarning("Pinwick: %s", qUtf8Printable(message));
}

// A visible file whose extension is "md" in any letter case.
inline bool isCardName(const QString& name)
{
    return !name.startsWith(u'.') && name.size() > 3
        && name.endsWith(QLatin1StringView(".md"), Qt::CaseInsensitive);
}

// Twice what an AI tool may add. A larger file (a sync engine or a script can put one
// there) would keep the desk laying it out for minutes: it is not a card and stays as it is.
inline constexpr qint64 largestCardFile = 2 * 1024 * 1024;
// A card the user grew past `largestCardFile` is read back up to this.
inline constexpr qint64 largestOwnCardFile = 64 * 1024 * 1024;
// The arrangement and colour files: far more than any desk's cards need, little enough to hold.
inline constexpr qint64 largestListFile = 64 * 1024 * 1024;

inline QString stemOf(const QString& fileName)
{
    return fileName.chopped(3);
}

// Whether an arrangement file was written by a newer version.
inline bool isNewer(const std::optional<QByteArray>& data)
{
    if (!data)
        return false;
    const auto version = sidecarVersion(*data);
    return version && *version > SavedDesk::currentVersion;
}

inline QByteArray bytesOf(const Note& note)
{
    return note.markdown().toUtf8();
}

} // namespace pinwick::cardfiles
