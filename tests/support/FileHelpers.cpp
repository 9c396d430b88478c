/*
 * Writes, reads and lists real files for tests and looks up their modes, turning a failed
 * operation into a test failure or a plain return value rather than an exception.
 */
#include "FileHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pinwick::test {

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // A failed assertion returns from putFile alone; the calling test runs on.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

QStringList namesIn(const QString& folder)
{
    QStringList names
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

unsigned modeOf(const QString& path)
{
    struct stat st { };
    // lstat describes a symbolic link itself, not its target; a path that cannot be examined gives
    // 0.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

} // namespace pinwick::test
