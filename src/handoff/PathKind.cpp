/*
 * Checks what kind of file stands at a path and puts a mismatch into words, and makes path bytes
 * that are not UTF-8 printable. unlike() asks the file system and has named() word both the type
 * found and the type wanted; notText() works on the bytes alone. An empty result from either means
 * there is nothing to report.
 */
#include "handoff/PathKind.h"

#include <QFile>
#include <QStringDecoder>

#include <sys/stat.h>

namespace pinwick::PathKind {

QString named(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return QStringLiteral("a regular file");
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFIFO:
        return QStringLiteral("a FIFO");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFLNK:
        return QStringLiteral("a symbolic link");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("a device");
    default:
        return QStringLiteral("a special file");
    }
}

std::optional<QString> unlike(const QString& path, mode_t wanted)
{
    struct stat st { };
    // Every lstat failure ends here, so a path that cannot be examined gives the same empty answer
    // as one where nothing stands.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    if ((st.st_mode & S_IFMT) == (wanted & S_IFMT))
        return std::nullopt;
    return path + QStringLiteral(" is ") + named(st.st_mode) + QStringLiteral(", not ") + named(wanted);
}

std::optional<QString> notText(const QByteArray& path)
{
    // Stateless makes a sequence cut off at the end of the path count as an error instead of being
    // held for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(path);
    if (!decoder.hasError())
        return std::nullopt;
    QString escaped;
    for (const char c : path) {
        // Where char is signed, 0xE9 would be negative; as an unsigned byte it is written \xE9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f)
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    }
    return escaped;
}

} // namespace pinwick::PathKind
