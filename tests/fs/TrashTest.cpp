/*
 * Puts real files into trash folders, restores some, and compares bytes, modes, link kinds and
 * info text with what a desktop trash needs. Scratch files come from makeFolder and putFile; a put
 * through a default Trash lands in the home trash, or in another device's own trash, and infoOf
 * reads the info written beside it. The home trash is shared by the tests and is emptied only in
 * the first, so exact names there are expected only where nothing earlier can have taken them.
 * Results are asserted to be ok before they are dereferenced.
 */
#include "fs/Trash.h"
#include "FileHelpers.h"
#include "fs/FileStatus.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pinwick;
using namespace pinwick::test;

namespace {

// The folder a default Trash uses while XDG_DATA_HOME names the environment's data folder. A test
// that changes the variable has to put it back, or this path no longer matches.
QString homeTrash()
{
    return environment().dataHome + "/Trash";
}

QString infoOf(const QString& trashed)
{
    return QString::fromUtf8(fileBytes(Trash::infoFileOf(trashed)));
}

} // namespace

TEST(Trash, PutsTheFileInTheHomeTrashWithItsInfo)
{
    // Starts without a trash folder: an earlier file of this name would push the new one to
    // another name, and folders already there would keep their old modes instead of showing the
    // 0700 that put gives.
    QDir(homeTrash()).removeRecursively();
    const QString dir = makeFolder(QStringLiteral("notes"));
    const QString path = dir + "/Groceries — 2024-03-07 091500.md";
    putFile(path, "milk");

    const auto trashed = Trash().put(path);
    ASSERT_TRUE(trashed.ok()) << trashed.status().description().toStdString();
    EXPECT_EQ(*trashed, homeTrash() + "/files/Groceries — 2024-03-07 091500.md");
    EXPECT_EQ(fileBytes(*trashed), "milk");
    EXPECT_FALSE(pathExists(path));
    EXPECT_EQ(modeOf(homeTrash()), 0700u);
    EXPECT_EQ(modeOf(homeTrash() + "/files"), 0700u);
    EXPECT_EQ(modeOf(homeTrash() + "/info"), 0700u);

    const QString info = infoOf(*trashed);
    // The slash is left out of the encoding so the path stays readable as a path. The name's bytes
    // are encoded as UTF-8, so the dash and the space after it become %E2%80%94%20.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(QFile::encodeName(path), "/"));
    EXPECT_TRUE(encoded.contains("%E2%80%94%20")) << encoded.toStdString();
    // A dot does not match a newline here, so the captured path is a single line and nothing may
    // stand between the two keys or after the date.
    const QRegularExpression shape(
        "^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$");
    const auto match = shape.match(info);
    ASSERT_TRUE(match.hasMatch()) << info.toStdString();
    EXPECT_EQ(match.captured(1), encoded);
}

TEST(Trash, SameNamesAreKeptApartAndRestoreDropsTheInfo)
{
    const QString dir = makeFolder(QStringLiteral("notes"));
    putFile(dir + "/a.md", "first");
    const auto first = Trash().put(dir + "/a.md");
    // The first put has freed the name, so a second file can take the same path and meet the first
    // one only inside the trash.
    putFile(dir + "/a.md", "second");
    const auto second = Trash().put(dir + "/a.md");
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(*first, *second);
    EXPECT_EQ(fileBytes(*first), "first");
    EXPECT_EQ(fileBytes(*second), "second");
    EXPECT_TRUE(pathExists(Trash::infoFileOf(*second)));

    // Restoring onto a taken name changes nothing.
    putFile(dir + "/a.md", "third");
    // A refused restore has to keep the info as well as the file, since the same trashed file is
    // restored under another name below.
    EXPECT_EQ(Trash().restore(*second, dir + "/a.md").code(), EEXIST);
    EXPECT_EQ(fileBytes(dir + "/a.md"), "third");
    EXPECT_EQ(fileBytes(*second), "second");
    EXPECT_TRUE(pathExists(Trash::infoFileOf(*second)));

    // The destination is the argument, not the path kept in the info: the file was a.md and comes
    // back as b.md. Only its own info goes; the first file's stays.
    ASSERT_TRUE(Trash().restore(*second, dir + "/b.md").ok());
    EXPECT_EQ(fileBytes(dir + "/b.md"), "second");
    EXPECT_FALSE(pathExists(*second));
    EXPECT_FALSE(pathExists(Trash::infoFileOf(*second)));
    EXPECT_TRUE(pathExists(Trash::infoFileOf(*first)));
}

TEST(Trash, ALinkGoesToTheTrashNotItsTarget)
{
    const QString dir = makeFolder(QStringLiteral("notes"));
    putFile(dir + "/target.md", "kept");
    // The link's text is relative, so it no longer leads to target.md once moved. The status below
    // therefore has to describe the link itself, not what it points to.
    ASSERT_EQ(::symlink("target.md", QFile::encodeName(dir + "/link.md").constData()), 0);
    const auto trashed = Trash().put(dir + "/link.md");
    ASSERT_TRUE(trashed.ok());
    EXPECT_EQ(fileStatus(*trashed)->kind, EntryKind::link);
    EXPECT_EQ(fileBytes(dir + "/target.md"), "kept");
}

TEST(Trash, FailuresLeaveTheFileWhereItWas)
{
    const QString dir = makeFolder(QStringLiteral("notes"));
    putFile(dir + "/a.md", "stay");
    EXPECT_EQ(Trash().put(dir + "/missing.md").status().code(), ENOENT);

    // A file where the trash folder should be.
    const QString blocked = makeFolder(QStringLiteral("data"));
    // With a plain file at that path no folder can be made there. Only the failure is checked, not
    // its code, and the note must still be in place afterwards.
    putFile(blocked + "/Trash", "not a folder");
    EXPECT_FALSE(Trash(blocked + "/Trash").put(dir + "/a.md").ok());
    EXPECT_EQ(fileBytes(dir + "/a.md"), "stay");

    // A link placed where a private trash folder should be.
    const QString linked = makeFolder(QStringLiteral("data"));
    // The link leads to a real folder, so following it would work and the file would land in
    // "real". EACCES and the empty folder together show that put stops before moving anything
    // through it.
    QDir(linked).mkpath("Trash/real");
    ASSERT_EQ(::symlink("real", QFile::encodeName(linked + "/Trash/files").constData()), 0);
    EXPECT_EQ(Trash(linked + "/Trash").put(dir + "/a.md").status().code(), EACCES);
    EXPECT_EQ(fileBytes(dir + "/a.md"), "stay");
    EXPECT_TRUE(namesIn(linked + "/Trash/real").isEmpty());
}

TEST(Trash, AMissingDataFolderIsMadeNotTheCurrentFolder)
{
    // Neither "deep" nor "share" exists yet, so put has to make the whole chain, not just the
    // trash folder in it.
    const QString data = makeFolder(QStringLiteral("data")) + "/deep/share";
    ::setenv("XDG_DATA_HOME", QFile::encodeName(data).constData(), 1);
    const QString dir = makeFolder(QStringLiteral("notes"));
    putFile(dir + "/a.md", "x");
    const QString cwd = QDir::currentPath();
    // A trash path taken as relative would leave a new entry in the working folder, which
    // comparing this list with a later one reveals.
    const QStringList before = namesIn(cwd);
    const auto trashed = Trash().put(dir + "/a.md");
    ::setenv("XDG_DATA_HOME", QFile::encodeName(environment().dataHome).constData(), 1);
    // The variable is restored before this line because a failed ASSERT leaves the test at once,
    // and later tests would then use the wrong data folder.
    ASSERT_TRUE(trashed.ok());
    EXPECT_EQ(*trashed, data + "/Trash/files/a.md");
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(namesIn(cwd), before);
}

TEST(Trash, ATopDirTrashRecordsThePathFromItsTop)
{
    const QString top = makeFolder(QStringLiteral("device"));
    QDir(top).mkpath("Notes/Backlog");
    putFile(top + "/Notes/Backlog/a b.md", "x");
    const QString trashFolder = top + "/.Trash-" + QString::number(::getuid());
    // Calling putInto directly gives the trash folder and the top by hand, so the top-relative
    // path can be tested without a second device.
    const auto trashed
        = Trash::putInto(trashFolder, top, top + "/Notes/Backlog/a b.md", QDateTime::currentDateTime());
    ASSERT_TRUE(trashed.ok());
    EXPECT_EQ(*trashed, trashFolder + "/files/a b.md");
    EXPECT_TRUE(infoOf(*trashed).contains("\nPath=Notes/Backlog/a%20b.md\n"));
    EXPECT_EQ(modeOf(trashFolder), 0700u);
}

// /dev/shm is usually a device of its own: a real cross-device trash.
TEST(Trash, AFileOnAnotherDeviceUsesThatDevicesTrash)
{
    // mkdtemp overwrites the six X's in place, so the buffer must be writable and holds the real
    // folder name afterwards.
    QByteArray pattern = "/dev/shm/pinwick-test-XXXXXX";
    if (!QFileInfo("/dev/shm").isDir() || !::mkdtemp(pattern.data()))
        GTEST_SKIP() << "no /dev/shm";
    const QString dir = QString::fromUtf8(pattern);
    // Equal device numbers would send the file to the home trash, and the test would prove
    // nothing. Links are followed for the home trash so that the folder really used is compared.
    if (fileStatus(dir)->device == fileStatus(homeTrash(), Follow::links)->device
        || fileStatus("/dev/shm")->device != fileStatus(dir)->device) {
        QDir(dir).removeRecursively();
        GTEST_SKIP() << "/dev/shm is not a device of its own";
    }
    const QString trashFolder = "/dev/shm/.Trash-" + QString::number(::getuid());
    // This trash folder lies outside the scratch folders and may already hold the user's files, so
    // it is removed at the end only if it was absent here.
    const bool trashExisted = pathExists(trashFolder);
    putFile(dir + "/a.md", "x");
    const auto trashed = Trash().put(dir + "/a.md");
    // The info is read now because the clean-up below deletes it. All assertions wait until after
    // the clean-up, so a failure leaves nothing behind on the device.
    const QString info = trashed.ok() ? infoOf(*trashed) : QString();
    if (trashed.ok()) {
        ::unlink(QFile::encodeName(*trashed).constData());
        ::unlink(QFile::encodeName(Trash::infoFileOf(*trashed)).constData());
    }
    if (!trashExisted)
        QDir(trashFolder).removeRecursively();
    QDir(dir).removeRecursively();

    ASSERT_TRUE(trashed.ok()) << trashed.status().description().toStdString();
    EXPECT_TRUE(trashed->startsWith(trashFolder + "/files/"));
    EXPECT_TRUE(info.contains("\nPath=" + dir.mid(QStringLiteral("/dev/shm/").size()) + "/a.md\n"))
        << info.toStdString();
}

// A name has to leave room for its ".trashinfo" (255 bytes in all); the info
// keeps the original path, so the file comes back under its full name.
TEST(Trash, ALongNameIsShortenedInsideTheTrashOnly)
{
    struct Case {
        const char* what;
        QString name;
        bool shortened;
    };
    // ".trashinfo" takes 10 bytes, so 245 is the longest name that fits, and ".md" leaves 242 for
    // the stem. With the leading x, 120 two-byte letters end at byte 241 and the next would
    // straddle 242. After 236 d's, half a flag ends at byte 240 and would fit, but a whole flag
    // ends at 244, so the cut belongs at 236. Each case has its own letters, so names left in the
    // trash by one case do not clash with another's.
    const Case cases[] = {
        {"245 bytes: fits as it is", QString(242, u'a') + ".md", false},
        {"246 bytes", QString(243, u'b') + ".md", true},
        {"255 bytes", QString(252, u'c') + ".md", true},
        {"two-byte letters, 254 bytes", "x" + QString(125, QChar(0xE9)) + ".md", true},
        {"a flag emoji at the cut", QString(236, u'd') + "🇫🇷🇫🇷" + ".md", true},
        {"no extension, 255 bytes", QString(255, u'e'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = makeFolder(QStringLiteral("notes"));
        const QString path = dir + u'/' + c.name;
        ASSERT_LE(QFile::encodeName(c.name).size(), 255);
        putFile(path, "first");
        const auto first = Trash().put(path);
        ASSERT_TRUE(first.ok()) << first.status().description().toStdString();
        putFile(path, "second");
        const auto second = Trash().put(path);
        ASSERT_TRUE(second.ok()) << second.status().description().toStdString();
        EXPECT_NE(*first, *second);

        for (const QString& trashed : {*first, *second}) {
            const QString name = QFileInfo(trashed).fileName();
            EXPECT_LE(QFile::encodeName(name + ".trashinfo").size(), 255) << name.toStdString();
            // The name is unchanged only for the first copy of a name that fits. The second copy
            // differs even then, because the first already holds the name.
            EXPECT_EQ(name == c.name, !c.shortened && trashed == *first);
            // Whole characters only, and the extension stays.
            EXPECT_EQ(QString::fromUtf8(QFile::encodeName(name)), name);
            EXPECT_EQ(name.endsWith(".md"), c.name.endsWith(".md")) << name.toStdString();
            EXPECT_TRUE(infoOf(trashed).contains("\nPath="
                + QString::fromLatin1(QUrl::toPercentEncoding(QFile::encodeName(path), "/")) + "\n"));
        }
        // Only the first copy is measured, since the second also carries something to tell it
        // apart. Without its extension, the first must be a plain prefix of the original.
        const QString kept = QFileInfo(*first).fileName().chopped(c.name.endsWith(".md") ? 3 : 0);
        EXPECT_TRUE(c.name.startsWith(kept));
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, c.name);
        // Positions count UTF-16 units: in the flag case 236 is a boundary and 238, between the
        // two halves of a flag, is not.
        graphemes.setPosition(kept.size());
        EXPECT_TRUE(graphemes.isAtBoundary()) << kept.size();

        // The second put has emptied the path, so the restore meets no file there and can bring
        // back the full long name.
        ASSERT_TRUE(Trash().restore(*first, path).ok());
        EXPECT_EQ(fileBytes(path), "first");
        EXPECT_FALSE(pathExists(Trash::infoFileOf(*first)));
    }
}
