#include "handoff/Endpoint.h"
#include "handoff/LineReader.h"
#include "handoff/Socket.h"
#include "handoff/ToolReply.h"
#include "TestEnvironment.h"
#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <thread>
#include <unistd.h>

using namespace pinwick;
using namespace std::chrono_literals;

namespace {

// One request line through the application's socket, and its reply; none when no reply came in time.
std::optional<ToolReply> ask(
    const QString& socket, const QByteArray& line, Socket::Clock::duration wait = 60s)
{
    const std::optional<int> fd = Socket::connect(socket);
    if (!fd)
        return std::nullopt;
    std::optional<ToolReply> reply;
    const auto giveUp = Socket::Clock::now() + wait;
    if (Socket::write(line, *fd, giveUp)) {
        LineReader reader(*fd, 1 << 20, giveUp);
        if (const auto next = reader.next(); next && !next->tooLong)
            reply = ToolReply::fromLine(next->line);
    }
    ::close(*fd);
    return reply;
}

// The application on a notes folder, started in the background as an AI tool's helper starts it; the
// path of its socket once it listens, or empty when it never did.
QString startInBackground(QProcess& app, const QString& notes)
{
    const QString socket = Endpoint::forFolder(notes).path;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PINWICK_BACKGROUND", "1");
    env.remove("QT_QPA_PLATFORM");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(PINWICK_APP_PATH, {"-TesselFolder", notes});
    if (!app.waitForStarted())
        return {};
    const auto giveUp = Socket::Clock::now() + 60s;
    while (!QFile::exists(socket) && Socket::Clock::now() < giveUp && app.state() == QProcess::Running)
        std::this_thread::sleep_for(20ms);
    return QFile::exists(socket) ? socket : QString();
}

// Whether the application ended on SIGTERM in time; killed when it did not.
bool endsOnSigterm(QProcess& app, int wait)
{
    app.terminate();
    if (app.waitForFinished(wait))
        return true;
    app.kill();
    app.waitForFinished();
    return false;
}

} // namespace

// A legal card of one unbroken megabyte, sent as an AI tool sends it to the application running in the
// background (so the stack turns to the new card): it is saved and answered, and the application still
// answers the next request once it has drawn the card.
TEST(LongCardTest, AnUnbrokenMegabyteIsSavedAnsweredAndDrawnWithoutFreezing)
{
    test::Openbox windowManager;
    ASSERT_TRUE(windowManager.start());
    const QString notes = test::makeFolder("notes");
    QProcess app;
    const QString socket = startInBackground(app, notes);
    ASSERT_FALSE(socket.isEmpty());

    const QString body(999'990, u'x');
    const QByteArray card
        = QJsonDocument(QJsonObject {{"title", "Long"}, {"body", body}}).toJson(QJsonDocument::Compact);
    EXPECT_EQ(ask(socket, card), ToolReply::added("Long", Landing::top));
    const QStringList saved = QDir(notes).entryList({"Long — *.md"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    QFile file(notes + u'/' + saved.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(body.toUtf8()));

    // Answered on the main thread, after the card was drawn.
    const std::optional<ToolReply> instruction = ask(socket, "{\"request\":\"instruction\"}");
    ASSERT_TRUE(instruction);
    EXPECT_FALSE(instruction->isError);

    EXPECT_TRUE(endsOnSigterm(app, 30'000));
}

// A card file of a few hundred thousand short lines, taller than Qt lays out in one page, on top of the
// stack at start: the application draws it, answers the next request and ends on SIGTERM.
TEST(LongCardTest, ACardOfManyShortLinesOnTopOfTheStackAtStart)
{
    test::Openbox windowManager;
    ASSERT_TRUE(windowManager.start());
    const QString notes = test::makeFolder("notes");
    {
        QFile card(notes + "/Short lines.md");
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write("# Short lines\n\n" + QByteArray("x\n").repeated(450'000));
    }
    QProcess app;
    const QString socket = startInBackground(app, notes);
    ASSERT_FALSE(socket.isEmpty());

    // Answered on the main thread, once the card is shown; a busy machine may take a while.
    const std::optional<ToolReply> instruction = ask(socket, "{\"request\":\"instruction\"}", 300s);
    ASSERT_TRUE(instruction);
    EXPECT_FALSE(instruction->isError);

    EXPECT_TRUE(endsOnSigterm(app, 60'000));
}
