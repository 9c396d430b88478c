/*
 * Checks the ways of getting a file to its final name: an atomic write that may replace, a create
 * that may not, and a rename that may not. The tests run on real scratch folders and look at what
 * is left behind: bytes, modes, inodes, links and stray temporary files. Failing calls matter as
 * much as successful ones, since each must leave the existing files as they were. The umask
 * belongs to the whole process, so tests that change it set it back.
 */
#include "FileHelpers.h"
#include "fs/AtomicWrite.h"
#include "fs/FileStatus.h"
#include "fs/NoReplaceRename.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pinwick;
using namespace pinwick::test;

namespace {

// True for an empty folder too. It judges by name alone, so it depends on isTemporaryName knowing
// the names the writers use.
bool noTemporaryFiles(const QString& dir)
{
    for (const QString& name : namesIn(dir)) {
        if (isTemporaryName(name))
            return false;
    }
    return true;
}

} // namespace

TEST(AtomicWrite, NewFilesGetTheUmaskModeAndOldFilesKeepTheirs)
{
    const QString dir = makeFolder(QStringLiteral("write"));
    // umask can be read only by setting it, so it is set to 0 for a moment and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);

    ASSERT_TRUE(writeAtomically(dir + "/new.md", "one").ok());
    EXPECT_EQ(fileBytes(dir + "/new.md"), "one");
    // With the common mask 022 this expects 0644: the mode any plainly created file gets, not a
    // tighter one left over from a temporary file.
    EXPECT_EQ(modeOf(dir + "/new.md"), 0666u & ~mask);

    putFile(dir + "/old.md", "before");
    ::chmod(QFile::encodeName(dir + "/old.md").constData(), 0604);
    // Taken before the write for its inode. The old file still exists while its replacement is
    // being made, so the two cannot share a number. Its mode 0604 differs from the 0644 a new file
    // gets under mask 022, so a kept mode shows.
    const auto before = fileStatus(dir + "/old.md");
    ASSERT_TRUE(writeAtomically(dir + "/old.md", "after").ok());
    EXPECT_EQ(fileBytes(dir + "/old.md"), "after");
    EXPECT_EQ(modeOf(dir + "/old.md"), 0604u);
    // A new inode: the old file was replaced, never truncated in place.
    EXPECT_NE(fileStatus(dir + "/old.md")->inode, before->inode);
    EXPECT_TRUE(noTemporaryFiles(dir));
    EXPECT_EQ(namesIn(dir), QStringList({"new.md", "old.md"}));
}

TEST(AtomicWrite, ALinkIsReplacedNeverWrittenThrough)
{
    const QString outside = makeFolder(QStringLiteral("outside"));
    const QString dir = makeFolder(QStringLiteral("write"));
    putFile(outside + "/target.md", "outside text");
    ::chmod(QFile::encodeName(outside + "/target.md").constData(), 0640);
    // The link holds an absolute path to another folder, so writing through it would change a file
    // outside the one being written to.
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/target.md").constData(),
                  QFile::encodeName(dir + "/card.md").constData()),
        0);

    ASSERT_TRUE(writeAtomically(dir + "/card.md", "new text").ok());
    EXPECT_EQ(fileBytes(outside + "/target.md"), "outside text");
    EXPECT_EQ(fileStatus(dir + "/card.md")->kind, EntryKind::file);
    EXPECT_EQ(fileBytes(dir + "/card.md"), "new text");
    // The mode is that of the link's old target: the link is followed to learn the mode, but not
    // to write.
    EXPECT_EQ(modeOf(dir + "/card.md"), 0640u);
}

TEST(AtomicWrite, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    const QString dir = makeFolder(QStringLiteral("write"));
    // A file cannot be renamed over a folder, so this write fails late, when a temporary file may
    // already exist and has to be removed.
    QDir(dir).mkdir("folder.md");
    putFile(dir + "/folder.md/inside", "keep");
    putFile(dir + "/afile", "plain");

    const FsStatus intoFolder = writeAtomically(dir + "/folder.md", "x");
    EXPECT_FALSE(intoFolder.ok());
    EXPECT_EQ(fileBytes(dir + "/folder.md/inside"), "keep");

    // Here the parent of the path is a plain file, and in the next call it does not exist. The
    // error codes tell the two apart, and the list of names below shows that the missing folder
    // was not created.
    const FsStatus belowFile = writeAtomically(dir + "/afile/card.md", "x");
    EXPECT_EQ(belowFile.code(), ENOTDIR);
    EXPECT_EQ(writeAtomically(dir + "/missing/card.md", "x").code(), ENOENT);
    EXPECT_TRUE(noTemporaryFiles(dir));
    EXPECT_EQ(namesIn(dir), QStringList({"afile", "folder.md"}));
}

TEST(AtomicWrite, TemporaryNamesNeverReadAsCards)
{
    const QString dir = makeFolder(QStringLiteral("write"));
    ASSERT_TRUE(writeAtomically(dir + "/a.md", "a").ok());
    for (const char* name : {".pinwick-abc.tmp", ".pinwick-0123456789ab.tmp"})
        EXPECT_TRUE(isTemporaryName(QString::fromLatin1(name))) << name;
    // Near misses: the first is an ordinary card, the second has the prefix but not the ending,
    // the third lacks the leading dot, and the last is merely hidden.
    for (const char* name : {"a.md", ".pinwick-abc.md", "pinwick-abc.tmp", ".cards.json"})
        EXPECT_FALSE(isTemporaryName(QString::fromLatin1(name))) << name;
}

TEST(CreateWithoutReplacing, NeverReplacesWhatIsThere)
{
    const QString dir = makeFolder(QStringLiteral("create"));
    ASSERT_TRUE(createWithoutReplacing(dir + "/new.md", "fresh").ok());
    EXPECT_EQ(fileBytes(dir + "/new.md"), "fresh");

    putFile(dir + "/taken.md", "sync tool's file");
    EXPECT_EQ(createWithoutReplacing(dir + "/taken.md", "ours").code(), EEXIST);
    EXPECT_EQ(fileBytes(dir + "/taken.md"), "sync tool's file");

    // A dangling link is something too.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dir + "/dangling.md").constData()), 0);
    // A check that follows links would find nothing here and take the name as free. The link
    // itself has to count as the thing in the way.
    EXPECT_EQ(createWithoutReplacing(dir + "/dangling.md", "ours").code(), EEXIST);
    EXPECT_EQ(fileStatus(dir + "/dangling.md")->kind, EntryKind::link);

    EXPECT_TRUE(noTemporaryFiles(dir));
    EXPECT_EQ(namesIn(dir), QStringList({"dangling.md", "new.md", "taken.md"}));
}

// A file for the owner alone is 0600 from the moment it exists, whatever the umask: never wider while
// any byte is in it, and never narrower than its owner needs.
TEST(CreateWithoutReplacing, AFileForTheOwnerAloneIs0600WhateverTheUmask)
{
    const QString dir = makeFolder(QStringLiteral("private"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    // Keeps the caller's mask for the end. Outside the create call the mask is 0, so only that
    // call runs under the mask being tested.
    const mode_t before = ::umask(0);
    // Mask 0 removes nothing, so a file made with 0666 would stay open to everyone. Mask 0277
    // takes the owner's write bit, turning a requested 0600 into 0400. Getting exactly 0600 under
    // both means the mode cannot be left to the umask.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        // The mask is written in octal, giving kept-0.json, kept-22.json and kept-277.json, so
        // each round creates a new file.
        const QString file = dir + QStringLiteral("/kept-%1.json").arg(mask, 0, 8);
        const FsStatus made = createWithoutReplacing(file, "the user's words", nullptr, Access::ownerOnly);
        ::umask(0);
        ASSERT_TRUE(made.ok()) << made.description().toStdString();
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(fileBytes(file), "the user's words");
    }
    ::umask(before);
    EXPECT_TRUE(noTemporaryFiles(dir));
}

// The real rename and the fallback for file systems without RENAME_NOREPLACE.
class NoReplaceRename : public testing::TestWithParam<int> {
protected:
    // Inside the fixture's tests this name hides the C library's rename, which would replace the
    // destination without a word.
    FsStatus rename(const QString& from, const QString& to)
    {
        return GetParam() == 0 ? renameWithoutReplacing(from, to) : renameAfterCheck(from, to);
    }
};

TEST_P(NoReplaceRename, MovesOrRefusesLeavingBothFilesIntact)
{
    const QString dir = makeFolder(QStringLiteral("rename"));
    QDir(dir).mkdir("Archive");
    putFile(dir + "/Shopping.md", "shopping");
    putFile(dir + "/Groceries.md", "groceries");
    putFile(dir + "/Plans.md", "plans");
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dir + "/Archive/Link.md").constData()), 0);

    EXPECT_EQ(rename(dir + "/Shopping.md", dir + "/Groceries.md").code(), EEXIST);
    EXPECT_EQ(fileBytes(dir + "/Shopping.md"), "shopping");
    EXPECT_EQ(fileBytes(dir + "/Groceries.md"), "groceries");

    // The destination is a dangling link, so the fallback's check also has to see the link itself
    // and not its absent target.
    EXPECT_EQ(rename(dir + "/Plans.md", dir + "/Archive/Link.md").code(), EEXIST);
    EXPECT_EQ(fileBytes(dir + "/Plans.md"), "plans");

    ASSERT_TRUE(rename(dir + "/Shopping.md", dir + "/Archive/Shopping.md").ok());
    EXPECT_EQ(fileBytes(dir + "/Archive/Shopping.md"), "shopping");
    EXPECT_FALSE(pathExists(dir + "/Shopping.md"));

    // Neither name exists, so the free destination is no obstacle and the error has to come from
    // the missing source.
    EXPECT_EQ(rename(dir + "/Gone.md", dir + "/Other.md").code(), ENOENT);
}

// These strings end the test names, so a failure tells which way of renaming broke. They must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Both, NoReplaceRename, testing::Values(0, 1),
    [](const testing::TestParamInfo<int>& info) { return info.param == 0 ? "renameat2" : "checked"; });
