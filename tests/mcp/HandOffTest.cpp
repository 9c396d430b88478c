#include "mcp/HandOff.h"

#include "RawServer.h"
#include "TestEnvironment.h"

#include "handoff/InstanceLock.h"
#include "handoff/Socket.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace pinwick;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

const AddCard card {"Plan", "- step\n", std::nullopt};

HandOff handOff(const QString& path, std::function<std::optional<QString>()> launch = {})
{
    HandOff h {path, std::move(launch)};
    h.appWait = 300ms;
    h.replyWait = 1500ms;
    h.retryPause = 20ms;
    return h;
}

QString socketPath()
{
    return test::makeFolder("handoff") + "/app.sock";
}

// Waits for a test server's socket to appear; a server that never listens fails the test.
testing::AssertionResult waitForFile(const QString& path)
{
    const auto giveUp = Clock::now() + 30s;
    while (!QFile::exists(path)) {
        if (Clock::now() > giveUp)
            return testing::AssertionFailure() << path.toStdString() << " did not appear in 30 s";
        std::this_thread::sleep_for(5ms);
    }
    return testing::AssertionSuccess();
}

void answer(int fd, const QByteArray&)
{
    RawServer::send(fd, "{\"text\":\"Added \\\"Plan\\\" to the top of the stack.\",\"isError\":false}\n");
}

} // namespace

TEST(HandOffTest, SendsOneLineAndRelaysTheReply)
{
    const QString path = socketPath();
    std::optional<RawServer> server;
    server.emplace(path, answer);
    ASSERT_TRUE(waitForFile(path));
    HandOff h = handOff(path);
    h.replyWait = 50s;
    EXPECT_EQ(h.send(card), (ToolReply {"Added \"Plan\" to the top of the stack.", false}));
    server.reset();
    // The request itself: title, body, a wait just under 40 seconds, and no colour.
    QJsonObject request;
    std::chrono::milliseconds spent {};
    {
        RawServer again(path + "2", answer);
        ASSERT_TRUE(waitForFile(path + "2"));
        const auto start = Clock::now();
        handOff(path + "2").send(AddCard {"T", "", CardColor::amber});
        spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        request = QJsonDocument::fromJson(again.request).object();
    }
    EXPECT_EQ(request.value("title"), "T");
    EXPECT_EQ(request.value("body"), "");
    EXPECT_EQ(request.value("color"), "Amber");
    // Forty seconds less the time it took to connect, which the whole send bounds.
    EXPECT_LE(request.value("waitMs").toInteger(), 40000);
    EXPECT_GE(request.value("waitMs").toInteger(), 40000 - spent.count());
}

TEST(HandOffTest, FailuresBecomeReplies)
{
    // Once the request is written in full, an application that goes away may have saved the card.
    const ToolReply quit {"Pinwick quit before it answered. It may have saved the card, so look in Pinwick's "
                          "stack before you add it again.",
        true};
    const ToolReply silent = ToolReply::noAnswer(1500ms);
    const struct {
        const char* name;
        RawServer::Behaviour behave;
        ToolReply expected;
        // How long the client waits for the reply: the silent peers need it short.
        std::chrono::milliseconds replyWait = 1500ms;
    } cases[] = {
        {"closes without a reply", [](int, const QByteArray&) {}, quit},
        {"reply without isError",
            [](int fd, const QByteArray&) { RawServer::send(fd, "{\"text\":\"x\"}\n"); }, quit},
        {"isError as a string",
            [](int fd, const QByteArray&) { RawServer::send(fd, "{\"text\":\"x\",\"isError\":\"true\"}\n"); },
            quit},
        {"a 2 MB line",
            [](int fd, const QByteArray&) {
                RawServer::send(
                    fd, "{\"text\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\",\"isError\":false}\n");
            },
            quit},
        // The silent peers keep the connection until the client gives up: only its own wait ends it.
        {"never answers", [](int fd, const QByteArray&) { RawServer::untilHangUp(fd); }, silent},
        {"half a line, then silence",
            [](int fd, const QByteArray&) {
                RawServer::send(fd, "{\"text\":\"Add");
                RawServer::untilHangUp(fd);
            },
            silent},
        {"a trickle that never ends the line",
            [](int fd, const QByteArray&) {
                RawServer::send(fd, "{\"text\":\"");
                for (int i = 0; i < 600; ++i) {
                    std::this_thread::sleep_for(100ms);
                    if (!RawServer::send(fd, "a"))
                        return;
                }
            },
            silent},
        {"last line without a newline",
            [](int fd, const QByteArray&) {
                RawServer::send(fd, "{\"text\":\"ok\",\"isError\":false}");
                ::shutdown(fd, SHUT_WR);
            },
            ToolReply {"ok", false}},
        // However busy the machine, the answer comes well within a wait this long.
        {"answers late, within the wait",
            [](int fd, const QByteArray& request) {
                std::this_thread::sleep_for(700ms);
                answer(fd, request);
            },
            ToolReply {"Added \"Plan\" to the top of the stack.", false}, 50s},
    };
    for (const auto& c : cases) {
        const QString path = socketPath();
        RawServer server(path, c.behave);
        ASSERT_TRUE(waitForFile(path));
        const auto start = Clock::now();
        HandOff h = handOff(path);
        h.replyWait = c.replyWait;
        EXPECT_EQ(h.send(card), c.expected) << c.name;
        // Ended by the 1.5-second wait, long before the silent peers give up after a minute.
        EXPECT_LT(Clock::now() - start, 10s) << c.name;
    }
}

// What stands in the way of every card is named at once, and no Pinwick is started for it.
TEST(HandOffTest, WhatBlocksTheSocketIsNamedWithoutStartingPinwick)
{
    const QString folder = test::makeFolder("blocked");
    const QString file = folder + "/file.sock";
    QFile(file).open(QIODevice::WriteOnly);
    const QString fifo = folder + "/fifo.lock";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString missing = folder + "/missing.sock";
    const QString tooLong = folder + "/" + QString(Socket::longestPath, u'a') + ".sock";
    const QString heldLock = folder + "/held.lock";
    const struct {
        const char* name;
        QString path;
        QString lockPath;
        QString noPath;
        std::optional<QString> expected; // none: Pinwick is started
        std::optional<QString> recorded = {}; // the lock is held by a desk that names this socket
    } cases[] = {
        {"no private folder for the socket", QString(), QString(), "/tmp/pinwick-7 belongs to another user",
            "Pinwick can't take cards from AI tools: /tmp/pinwick-7 belongs to another user, and Pinwick "
            "keeps "
            "its socket only in a folder no one else can use. Nothing was saved. Ask the user to have that "
            "folder removed, or to set XDG_RUNTIME_DIR to a folder of their own, then try again."},
        {"a regular file at the socket path", file, folder + "/file.lock", QString(),
            "Pinwick can't take cards from AI tools: " + file
                + " is a regular file, not a socket. Nothing was saved. Ask the user to remove it and "
                  "restart "
                  "Pinwick, then try again."},
        {"a FIFO at the lock path", missing, fifo, QString(),
            "Pinwick can't take cards from AI tools: " + fifo
                + " is a FIFO, not a regular file. Nothing was saved. Ask the user to remove it and restart "
                  "Pinwick, then try again."},
        {"a socket path longer than the system allows", tooLong, folder + "/long.lock", QString(),
            "Pinwick can't take cards from AI tools: its socket path " + tooLong
                + " is longer than the 103 bytes a socket path may have. Nothing was saved. Ask the user to "
                  "set XDG_RUNTIME_DIR to a folder of their own with a shorter path, then try again."},
        {"a running desk whose socket path is too long", missing, heldLock, QString(),
            "Pinwick can't take cards from AI tools: its socket path " + tooLong
                + " is longer than the 103 bytes a socket path may have. Nothing was saved. Ask the user to "
                  "set XDG_RUNTIME_DIR to a folder of their own with a shorter path, then try again.",
            tooLong},
        {"a running desk that serves no socket", missing, heldLock, QString(),
            "Pinwick can't take cards from AI tools: Pinwick runs for these notes, but it opened no "
            "connection for AI tools within 0.3 seconds. Nothing was saved. Ask the user to quit Pinwick "
            "and open it again, then try again.",
            folder + "/gone.sock"},
        {"nothing at either path", missing, folder + "/missing.lock", QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceLock::Attempt holder;
        if (c.recorded) {
            holder = InstanceLock::acquire(c.lockPath);
            ASSERT_TRUE(holder);
            InstanceLock::record(*holder, *c.recorded);
        }
        int launches = 0;
        HandOff h = handOff(c.path, [&] {
            ++launches;
            return std::optional<QString>("it broke.");
        });
        h.lockPath = c.lockPath;
        h.noPath = c.noPath;
        const ToolReply reply = h.send(card);
        EXPECT_TRUE(reply.isError);
        EXPECT_EQ(launches, c.expected ? 0 : 1);
        EXPECT_EQ(c.expected.value_or(reply.text), reply.text);
        if (holder)
            InstanceLock::release(*holder, c.lockPath);
    }
}

// A desk started with another runtime folder (an AI tool may run the helper without the user's
// XDG_RUNTIME_DIR) has its socket elsewhere: the helper finds it through the lock, starting nothing.
TEST(HandOffTest, ReachesARunningDeskThroughTheSocketItsLockNames)
{
    const QString elsewhere = socketPath();
    RawServer server(elsewhere, answer);
    ASSERT_TRUE(waitForFile(elsewhere));
    const QString lockPath = test::makeFolder("lock") + "/pinwick-x.lock";
    const InstanceLock::Attempt holder = InstanceLock::acquire(lockPath);
    ASSERT_TRUE(holder);
    ASSERT_TRUE(InstanceLock::record(*holder, elsewhere));

    int launches = 0;
    HandOff h = handOff(test::makeFolder("ours") + "/pinwick-mcp.sock", [&] {
        ++launches;
        return std::optional<QString>();
    });
    h.lockPath = lockPath;
    EXPECT_EQ(h.send(card), (ToolReply {"Added \"Plan\" to the top of the stack.", false}));
    EXPECT_EQ(launches, 0);
    InstanceLock::release(*holder, lockPath);
}

TEST(HandOffTest, StartsTheApplicationWhenNobodyAnswers)
{
    // The launch fails: its reason is passed on.
    EXPECT_EQ(handOff(socketPath(), [] { return std::optional<QString>("it broke."); }).send(card),
        (ToolReply {"Pinwick isn't running and didn't start: it broke. Nothing was saved. Open Pinwick, then "
                    "ask again.",
            true}));

    // Started, but the socket never comes.
    int launches = 0;
    const auto start = Clock::now();
    EXPECT_EQ(handOff(socketPath(),
                  [&] {
                      ++launches;
                      return std::optional<QString>();
                  })
                  .send(card),
        (ToolReply {"Pinwick isn't running and didn't start: it opened no connection for AI tools within 0.3 "
                    "seconds. "
                    "Nothing was saved. Open Pinwick, then ask again.",
            true}));
    EXPECT_EQ(launches, 1);
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_EQ(
        HandOff::notStarted(
            QStringLiteral("it opened no connection for AI tools within %1 seconds.").arg(15.0, 0, 'f', 1))
            .text,
        "Pinwick isn't running and didn't start: it opened no connection for AI tools within 15.0 seconds. "
        "Nothing "
        "was saved. Open Pinwick, then ask again.");

    // The socket comes after the launch: it is used, and the wait left to the application is shorter.
    const QString path = socketPath();
    std::optional<RawServer> server;
    HandOff h = handOff(path, [&] {
        server.emplace(path, answer, 200ms);
        return std::optional<QString>();
    });
    h.appWait = 5s;
    EXPECT_FALSE(h.send(card).isError);
    server.reset();
}

TEST(HandOffTest, WritingAndWaitingShareOneDeadline)
{
    // A 1 MB card fills the socket's buffer many times over; each write must not get the whole wait again.
    const AddCard large {"Large", QString(1024 * 1024, 'x'), std::nullopt};
    const struct {
        const char* name;
        bool reads; // a little at a time, never the whole request
    } cases[] = {{"accepts and never reads", false}, {"reads 4 kB every 50 ms", true}};
    for (const auto& c : cases) {
        const QString path = socketPath();
        const sockaddr_un address = *Socket::address(path);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        std::atomic<bool> done = false;
        std::thread app([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            char chunk[4096];
            while (!done) {
                std::this_thread::sleep_for(50ms);
                if (c.reads && ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) == 0)
                    break;
            }
            ::close(fd);
        });
        const auto start = Clock::now();
        EXPECT_EQ(handOff(path).send(large), HandOff::quitBefore()) << c.name;
        // One 1.5-second wait in all; a wait per write would take the slow reader 13 seconds and more.
        EXPECT_LT(Clock::now() - start, 10s) << c.name;
        done = true;
        app.join();
        ::close(listener);
    }
}
