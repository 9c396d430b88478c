/*
 * Runs folder listing and file reading against real files, links and FIFOs on disk. Each test lays
 * out a folder with makeFolder and putFile, adds by system call what those do not make, then
 * compares the result with what was put there. Results carry either a value or a status, so ok()
 * is checked before a listing's entries are used. Failures are expected as errno codes, which lets
 * a test tell a missing file from one of the wrong kind or size.
 */
#include "FileHelpers.h"
#include "fs/FileRead.h"
#include "fs/FileSystem.h"
#include "fs/Listing.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pinwick;
using namespace pinwick::test;

TEST(Listing, ReportsEveryEntryWithItsKind)
{
    const QString dir = makeFolder(QStringLiteral("list"));
    putFile(dir + "/a.md", "a");
    putFile(dir + "/.hidden", "h");
    QDir(dir).mkdir("Backlog");
    // The target is relative, so it resolves from the link's own folder and not from the working
    // directory.
    ASSERT_EQ(::symlink("a.md", QFile::encodeName(dir + "/link.md").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);

    const auto listing = listFolder(dir);
    ASSERT_TRUE(listing.ok());
    // Keyed by name, because a folder's entries come in no fixed order.
    QMap<QString, EntryKind> kinds;
    for (const DirEntry& e : listing->entries)
        kinds[e.name] = e.kind;
    // The link is reported as a link, not as the file it leads to, and the hidden file is listed
    // like the rest.
    const QMap<QString, EntryKind> expected {{"a.md", EntryKind::file}, {".hidden", EntryKind::file},
        {"Backlog", EntryKind::folder}, {"link.md", EntryKind::link}, {"pipe", EntryKind::other}};
    EXPECT_EQ(kinds, expected);
    EXPECT_FALSE(listing->isEmpty());
}

// A large folder's statuses are read on several threads: each entry still gets its own, through
// links, and an entry whose status cannot be read gets none.
TEST(Listing, EveryEntryOfALargeFolderGetsItsOwnStatus)
{
    const QString dir = makeFolder(QStringLiteral("large"));
    constexpr int files = 5000;
    // Sizes repeat every 97 files, so neighbours differ and a status given to the wrong entry
    // shows: 100.md has 3 bytes, 101.md has 4. Files of equal size, such as 0.md and 97.md, are
    // told apart by inode.
    for (int i = 0; i < files; ++i)
        putFile(dir + QStringLiteral("/%1.md").arg(i), QByteArray(i % 97, 'x'));
    ASSERT_EQ(::symlink("7.md", QFile::encodeName(dir + "/link.md").constData()), 0);
    ASSERT_EQ(::symlink("nowhere.md", QFile::encodeName(dir + "/dangling.md").constData()), 0);

    const auto listing = listFolder(dir, true);
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(listing->entries.size(), files + 2);
    for (const DirEntry& e : listing->entries) {
        // Each status is read again singly, as the reference for the one that came with the
        // listing.
        const auto status = fileStatus(dir + u'/' + e.name, Follow::links);
        // This must stop the test on a mismatch, because the lines below dereference e.status.
        ASSERT_EQ(e.status.has_value(), status.ok()) << e.name.toStdString();
        if (!status.ok())
            continue;
        EXPECT_EQ(e.status->inode, status->inode) << e.name.toStdString();
        EXPECT_EQ(e.status->size, status->size) << e.name.toStdString();
        // This holds for link.md too, since its status is that of 7.md.
        EXPECT_EQ(e.status->kind, EntryKind::file) << e.name.toStdString();
    }
    // The loop only compares two readings, which could both be wrong about the dangling link, so
    // its missing status is checked by itself.
    EXPECT_FALSE(std::any_of(listing->entries.begin(), listing->entries.end(),
        [](const DirEntry& e) { return e.name == "dangling.md" && e.status; }));
}

TEST(Listing, AFolderThatCannotBeListedIsAFailureNotEmpty)
{
    const QString dir = makeFolder(QStringLiteral("list"));
    putFile(dir + "/file", "x");
    struct Case {
        QString path;
        int code;
    };
    for (const Case& c : {Case {dir + "/missing", ENOENT}, Case {dir + "/file", ENOTDIR}}) {
        const auto listing = listFolder(c.path);
        EXPECT_FALSE(listing.ok()) << c.path.toStdString();
        EXPECT_EQ(listing.status().code(), c.code) << c.path.toStdString();
        EXPECT_FALSE(listing.status().description().isEmpty());
    }
    // The contrast to the cases above: a folder that exists and holds nothing is a success.
    EXPECT_TRUE(listFolder(makeFolder("empty"))->isEmpty());
}

TEST(Listing, NamesThatAreNotUtf8StillCount)
{
    const QString dir = makeFolder(QStringLiteral("list"));
    // In UTF-8 the byte E9 opens a three-byte sequence and a full stop cannot continue it. The
    // path is therefore built as bytes, not as a QString.
    const QByteArray bad = QFile::encodeName(dir) + "/caf\xe9.md";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Qt cannot name this file to remove it with the test's folder: it goes by its own bytes.
    const auto removed = qScopeGuard([&] { ::unlink(bad.constData()); });
    const auto listing = listFolder(dir);
    ASSERT_TRUE(listing.ok());
    EXPECT_TRUE(listing->entries.isEmpty());
    // The name cannot be given as an entry but is counted, so a folder holding only such files
    // does not pass for empty.
    EXPECT_EQ(listing->undecodable, 1);
    EXPECT_FALSE(listing->isEmpty());
}

TEST(FileRead, ReadsRegularFilesThroughLinksAndRefusesTheRest)
{
    const QString dir = makeFolder(QStringLiteral("read"));
    QByteArray big(300000, 'x');
    // One odd byte far inside makes a block that was lost, repeated or misplaced visible; among
    // equal bytes a swap would go unseen.
    big[123456] = 'y';
    putFile(dir + "/big.md", big);
    ASSERT_EQ(::symlink("big.md", QFile::encodeName(dir + "/link.md").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe.md").constData(), 0600), 0);
    QDir(dir).mkdir("folder.md");

    // 1048576 bytes, well above the 300000 in the file, so the limit plays no part in these reads.
    const qint64 limit = 1 << 20;
    EXPECT_EQ(readFile(dir + "/big.md", limit).value(), big);
    EXPECT_EQ(readFile(dir + "/link.md", limit).value(), big);
    // A FIFO would block a plain read forever.
    EXPECT_EQ(readFile(dir + "/pipe.md", limit).status().code(), EINVAL);
    // The kind of the entry decides, not the .md in its name.
    EXPECT_EQ(readFile(dir + "/folder.md", limit).status().code(), EISDIR);
    EXPECT_EQ(readFile(dir + "/none.md", limit).status().code(), ENOENT);
}

TEST(FileRead, ReadsNoMoreThanTheLimitWhateverTheSizeSays)
{
    const QString dir = makeFolder(QStringLiteral("limit"));
    const QByteArray bytes(1000, 'x');
    putFile(dir + "/card.md", bytes);
    // The limit is inclusive: 1000 bytes pass at 1000. At 999 the read fails and does not return a
    // shortened text.
    EXPECT_EQ(readFile(dir + "/card.md", 1000).value(), bytes);
    EXPECT_EQ(readFile(dir + "/card.md", 999).status().code(), EFBIG);
    // Zero is a limit like the others and does not mean unlimited.
    EXPECT_EQ(readFile(dir + "/card.md", 0).status().code(), EFBIG);

    // Its size says 0, and its reads go on for as long as the address space: only the limit ends them.
    ASSERT_EQ(::symlink("/proc/self/pagemap", QFile::encodeName(dir + "/p.md").constData()), 0);
    // Checking the stated size alone would let this through as 0 bytes, so the bytes must be
    // counted as they arrive.
    EXPECT_EQ(readFile(dir + "/p.md", 2 * 1024 * 1024).status().code(), EFBIG);
    EXPECT_EQ(FileSystem::standard()->readText(dir + "/p.md", 2 * 1024 * 1024).status().code(), EFBIG);
}

TEST(FileRead, TextMustBeStrictUtf8)
{
    const QString dir = makeFolder(QStringLiteral("read"));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool isText;
    };
    // The overlong case spells a slash in two bytes where one is enough, the surrogate case
    // encodes U+D800, and the truncated case lacks the last of three bytes. An empty file is valid
    // text.
    const Case cases[] = {
        {"plain", "# Title\n- one\n", true},
        {"emoji", "# \xF0\x9F\x98\x80 smile\n", true},
        {"empty", "", true},
        {"latin1", "# Caf\xe9\n", false},
        {"overlong", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"truncated", "ok \xE2\x82", false},
    };
    auto fs = FileSystem::standard();
    for (const Case& c : cases) {
        const QString path = dir + u'/' + QString::fromLatin1(c.name) + ".md";
        putFile(path, c.bytes);
        const auto text = fs->readText(path, 1024);
        EXPECT_EQ(text.ok(), c.isText) << c.name;
        // Comparing the bytes after a round trip shows that nothing was replaced or dropped in
        // decoding.
        if (c.isText)
            EXPECT_EQ(text->toUtf8(), c.bytes) << c.name;
        else
            EXPECT_EQ(text.status().code(), EILSEQ) << c.name;
    }
}
