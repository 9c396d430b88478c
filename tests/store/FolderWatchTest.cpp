#include "store/FolderWatch.h"
#include "fs/AtomicWrite.h"
#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/inotify.h>

using namespace pinwick;

namespace {

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode)) << path.toStdString();
    file.write(bytes);
}

class FolderWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = test::makeFolder("notes") + "/Pinwick";
        QDir().mkpath(folder + "/Archive");
        write(folder + "/a.md", "# A\n");
        watch = FolderWatch::create(folder, [this] { ++calls; });
        ASSERT_TRUE(watch);
    }

    // The action must be reported with at least one call. The watch reads every event queued at once,
    // so once the call for one action came, nothing of that action is left to be counted for the next.
    void expectCall(const std::function<void()>& action, const char* what)
    {
        calls = 0;
        action();
        EXPECT_TRUE(waitFor([this] { return calls > 0; })) << what;
    }

    QString folder;
    int calls = 0;
    std::unique_ptr<FolderWatch> watch;
};

} // namespace

TEST_F(FolderWatchTest, ReportsEveryKindOfChange)
{
    struct Case {
        const char* what;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"create", [&] { write(folder + "/b.md", "# B\n"); }},
        {"append in place", [&] { write(folder + "/a.md", "more\n", QIODevice::Append); }},
        {"rename over",
            [&] {
                write(folder + "/.tmp", "# A2\n");
                std::rename(QFile::encodeName(folder + "/.tmp"), QFile::encodeName(folder + "/a.md"));
            }},
        {"delete", [&] { QFile::remove(folder + "/b.md"); }},
        {"inside Archive", [&] { write(folder + "/Archive/c.md", "# C\n"); }},
        {"Backlog made", [&] { QDir(folder).mkdir("Backlog"); }},
        {"inside the later Backlog", [&] { write(folder + "/Backlog/d.md", "# D\n"); }},
        {"Backlog edited in place", [&] { write(folder + "/Backlog/d.md", "x\n", QIODevice::Append); }},
        {"folder deleted", [&] { QDir(folder).removeRecursively(); }},
        {"folder made again", [&] { QDir().mkpath(folder); }},
        {"inside the new folder", [&] { write(folder + "/e.md", "# E\n"); }},
        {"Archive in the new folder", [&] { QDir().mkpath(folder + "/Archive"); }},
        {"inside the new Archive", [&] { write(folder + "/Archive/f.md", "# F\n"); }},
    };
    for (const Case& c : cases)
        expectCall(c.action, c.what);
}

TEST_F(FolderWatchTest, AFolderMadeWithItsParentsIsFound)
{
    expectCall([&] { QDir(folder).removeRecursively(); }, "deleted");
    const QString parent = QFileInfo(folder).path();
    // Not a change below the notes folder, but the watch must move up.
    QDir(parent).removeRecursively();
    expectCall([&] { QDir().mkpath(folder); }, "made with its parent");
    expectCall([&] { write(folder + "/g.md", "# G\n"); }, "inside");
}

TEST_F(FolderWatchTest, ABurstIsCoalescedAndOtherFoldersAreIgnored)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 200; ++i)
        write(folder + QString("/burst %1.md").arg(i), "# x\n");
    const qint64 writing = clock.elapsed();
    ASSERT_TRUE(waitFor([this] { return calls > 0; }));
    settle(600);
    // At most one call per quarter second while the burst lasted, and one after it.
    EXPECT_LE(calls, writing / 250 + 2);
    EXPECT_LT(calls, 200);

    calls = 0;
    const QString beside = QFileInfo(folder).path() + "/Other";
    QDir().mkpath(beside);
    write(beside + "/x.md", "x");
    settle(600);
    EXPECT_EQ(calls, 0);
}

TEST_F(FolderWatchTest, TheTemporaryFileOfAFailedWriteIsNoChange)
{
    // Made before the watch settles: the write below fails at its rename
    // onto a folder, after making and filling its temporary file.
    QDir(folder).mkdir("taken.md");
    settle(350);
    calls = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(writeAtomically(folder + "/taken.md", "# Taken\n").ok());
    settle(600);
    EXPECT_EQ(calls, 0);
}

TEST_F(FolderWatchTest, NoCallAfterTheWatchEnds)
{
    write(folder + "/late.md", "# late\n");
    watch.reset();
    settle(600);
    EXPECT_EQ(calls, 0);
}

TEST_F(FolderWatchTest, TheWatchMayEndItselfFromItsCall)
{
    watch = FolderWatch::create(folder, [this] {
        ++calls;
        watch.reset();
    });
    write(folder + "/x.md", "x");
    ASSERT_TRUE(waitFor([this] { return calls > 0; }));
    write(folder + "/y.md", "y");
    settle(600);
    EXPECT_EQ(calls, 1);
}

// At the per-user watch limit, for one: a watch that would never report is no watch.
TEST(FolderWatch, AFolderThatCannotBeWatchedGivesNoWatch)
{
    const QString folder = test::makeFolder("notes") + "/Pinwick";
    QDir().mkpath(folder + "/Backlog");
    const QString missing = test::makeFolder("gone") + "/deeper/Pinwick";
    struct Case {
        const char* what;
        QString folder;
        QString refused; // the one path inotify refuses
        int error;
    };
    const Case cases[] = {
        {"the notes folder", folder, folder, ENOSPC},
        {"a shelf", folder, folder + "/Backlog", ENOSPC},
        {"the nearest folder above a missing one", missing, QFileInfo(QFileInfo(missing).path()).path(),
            ENOMEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::LogCatcher log;
        const auto watch = FolderWatch::create(
            c.folder, [] {},
            [&](int fd, const char* path, uint32_t mask) {
                if (QFile::decodeName(path) == c.refused) {
                    errno = c.error;
                    return -1;
                }
                return ::inotify_add_watch(fd, path, mask);
            });
        EXPECT_FALSE(watch);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith("Pinwick: Could not watch " + c.refused + ": "))
            << log.lines().first().toStdString();
    }
    // Every watch made: a running watch, nothing logged.
    const test::LogCatcher log;
    EXPECT_TRUE(FolderWatch::create(folder, [] {}));
    EXPECT_TRUE(FolderWatch::create(missing, [] {}));
    EXPECT_TRUE(log.lines().isEmpty());
}
