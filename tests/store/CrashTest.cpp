/*
 * Starts a child program that saves cards into a folder, kills it after a random delay and checks
 * what is left on disk, round after round on the same folder. Each card text carries a version
 * number, so a file can be judged by its bytes alone: versionIn accepts only what cardText would
 * give again. The newest version found for each card is kept across the rounds and may never go
 * back, which shows that a text once on disk is not lost by a later kill.
 */
#include "fs/AtomicWrite.h"
#include "model/Note.h"
#include "model/SavedDesk.h"
#include "store/CardFileName.h"
#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace pinwick;
using namespace pinwick::test;

namespace {

constexpr int cardCount = 6;
constexpr int rounds = 20;

QString idOf(int j)
{
    return QStringLiteral("2024-01-01 0000%1").arg(j, 2, 10, QLatin1Char('0'));
}

QByteArray cardText(const QString& title, qint64 version)
{
    return Note {title, Note::bodyLines(QStringList {QStringLiteral("- version %1").arg(version)})}
        .markdown()
        .toUtf8();
}

// The version a card file holds, when it holds a whole text the child writes.
std::optional<qint64> versionIn(const QByteArray& bytes, int j)
{
    static const QRegularExpression shape("^# Card (\\d\\d) [ab]\n\n- version (\\d+)\n$");
    const auto match = shape.match(QString::fromUtf8(bytes));
    if (!match.hasMatch() || match.captured(1).toInt() != j)
        return std::nullopt;
    const qint64 version = match.captured(2).toLongLong();
    // Even versions are titled b and odd ones a, so version 7 of card 3 must read "Card 03 a".
    // Rendering the text again and comparing bytes refuses a title of one version over the body of
    // another, which the pattern alone would let through.
    const QString title
        = QStringLiteral("Card %1 %2").arg(j, 2, 10, QLatin1Char('0')).arg(version % 2 ? "a" : "b");
    if (cardText(title, version) != bytes)
        return std::nullopt;
    return version;
}

} // namespace

// The child saves in a loop and is killed at random moments: every card file
// must then hold a whole text, old or new, and no card may be missing.
TEST(Crash, AKilledSaveLosesNoCard)
{
    const QString folder = makeFolder("crash") + "/Pinwick";
    QDir().mkpath(folder);
    for (int j = 0; j < cardCount; ++j)
        putFile(folder + QStringLiteral("/Card %1 b — ").arg(j, 2, 10, QLatin1Char('0')) + idOf(j) + ".md",
            cardText(QStringLiteral("Card %1 b").arg(j, 2, 10, QLatin1Char('0')), 0));

    // Version 0 is what the files put above hold, so the first round can only find that or
    // something newer.
    QList<qint64> seen(cardCount, 0);
    qint64 next = 1;
    int savedSomething = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const QByteArray folderArg = QFile::encodeName(folder);
        const QByteArray versionArg = QByteArray::number(next);
        char* args[] = {const_cast<char*>(PINWICK_CRASH_CHILD), const_cast<char*>(folderArg.constData()),
            const_cast<char*>(versionArg.constData()), nullptr};
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, PINWICK_CRASH_CHILD, &actions, nullptr, args, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char ready[6] = {};
        // The read blocks until the child reports on its standard output, so the kill timer starts
        // only once it runs. The write end is closed here first: a child that ends without a word
        // gives 0 instead of a hang.
        ASSERT_EQ(::read(out[0], ready, 6), 6) << "the child did not start";
        ::close(out[0]);
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(1000, 40000)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that ended by itself was not interrupted, and its round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status));

        // Every card is there once, whole.
        QMap<int, QString> fileOfCard;
        for (const QString& name : namesIn(folder)) {
            if (name == ".cards.json") {
                EXPECT_TRUE(SavedDesk::decoded(fileBytes(folder + "/.cards.json"))) << "a torn arrangement";
                continue;
            }
            if (isTemporaryName(name))
                continue;
            ASSERT_TRUE(name.endsWith(".md")) << name.toStdString();
            const QString id = CardFileName::parse(name.chopped(3)).id.rawValue;
            const int j = id.right(2).toInt();
            ASSERT_EQ(id, idOf(j)) << name.toStdString();
            EXPECT_FALSE(fileOfCard.contains(j)) << "two files for card " << j;
            fileOfCard.insert(j, name);
            const auto version = versionIn(fileBytes(folder + u'/' + name), j);
            ASSERT_TRUE(version) << "torn card file " << name.toStdString();
            EXPECT_GE(*version, seen[j]) << "a saved text was lost";
            if (*version > seen[j])
                ++savedSomething;
            seen[j] = *version;
        }
        EXPECT_EQ(fileOfCard.size(), cardCount) << "a card is missing";
        // Round 0 starts at version 1 and round 1 at 1000001, so versions keep rising from child
        // to child and the check against seen holds between rounds.
        next += 1000000;
    }
    // The kills did land between saves, not only before the first one.
    EXPECT_GT(savedSomething, 0);
}
