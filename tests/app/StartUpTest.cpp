#include "handoff/Endpoint.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

// Without an X11 display Pinwick says in one line what it needs and ends with status 1, instead of
// Qt's abort.
TEST(StartUpTest, WithoutADisplayOneLineAndStatusOne)
{
    const QString notes = pinwick::test::makeFolder("display") + "/notes";
    const struct {
        const char* name;
        QString display; // empty: unset
        QString said;
    } cases[] = {
        {"no DISPLAY", QString(),
            "Pinwick: Pinwick needs an X11 display (X11 or XWayland), and DISPLAY is not set.\n"},
        // A display number of this test's own range, where no server runs.
        {"a display that cannot be opened", ":142",
            "Pinwick: Pinwick needs an X11 display (X11 or XWayland), and the display :142 could not be "
            "opened.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        if (c.display.isEmpty())
            env.remove("DISPLAY");
        else
            env.insert("DISPLAY", c.display);
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(PINWICK_APP_PATH, {"-TesselFolder", notes});
        ASSERT_TRUE(app.waitForFinished(60'000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 1);
        EXPECT_EQ(QString::fromLocal8Bit(app.readAllStandardError()), c.said);
        // The start took the folder's lock before it looked for a display: it lets go of it. The lock is
        // named after the test's own folder, in the place every program finds.
        const QString lock = pinwick::Endpoint::forFolder(notes).lockPath();
        EXPECT_EQ(QFileInfo(lock).path(), pinwick::Endpoint::ownFolder().path.value_or(QString()));
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
}

// --help and --version answer on standard output and end, with no display and no desk: the notes
// folder is not made.
TEST(StartUpTest, HelpAndVersionAnswerWithoutStartingADesk)
{
    const QString notes = pinwick::test::makeFolder("answers") + "/notes";
    const struct {
        QStringList arguments;
        const char* starts;
    } cases[] = {
        {{"--help"}, "usage: pinwick [-TesselFolder <folder>]\n"},
        {{"-TesselFolder", notes, "--version"}, "Pinwick Version "},
        {{"--version"}, "Pinwick Version "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(PINWICK_APP_PATH, c.arguments);
        ASSERT_TRUE(app.waitForFinished(60'000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(app.readAllStandardOutput());
        EXPECT_TRUE(said.startsWith(QLatin1String(c.starts))) << said.toStdString();
        EXPECT_TRUE(said.endsWith('\n')) << said.toStdString();
        EXPECT_EQ(app.readAllStandardError(), "");
        EXPECT_FALSE(QFileInfo::exists(notes));
        EXPECT_FALSE(QFileInfo::exists(pinwick::test::environment().home + "/Documents/Pinwick"));
    }
}

// --help names the notes folder where the user's folders put the Documents folder.
TEST(StartUpTest, HelpNamesTheDocumentsFolderOfTheUsersFolders)
{
    const struct {
        const char* documents; // in user-dirs.dirs; none without the file
        const char* named;
    } cases[] = {
        {nullptr, "~/Documents/Pinwick"},
        {"$HOME/Dokumente", "~/Dokumente/Pinwick"},
        {"/srv/shared docs", "/srv/shared docs/Pinwick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const QString config = pinwick::test::makeFolder("config");
        if (c.documents) {
            QFile dirs(config + "/user-dirs.dirs");
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(QByteArray("XDG_DOCUMENTS_DIR=\"") + c.documents + "\"\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.remove("DISPLAY");
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(PINWICK_APP_PATH, {"--help"});
        ASSERT_TRUE(app.waitForFinished(60'000));
        EXPECT_EQ(app.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(app.readAllStandardOutput());
        EXPECT_TRUE(said.contains(QLatin1String("each one a Markdown file in ") + c.named + ".\n"))
            << said.toStdString();
    }
}

// An option neither Pinwick's nor Qt's is refused before anything starts, as pinwick-mcp refuses it;
// Qt's own options go on to Qt, and -platform counts as QT_QPA_PLATFORM does.
TEST(StartUpTest, AnUnknownOptionIsAUsageErrorAndQtsOwnOptionsWork)
{
    const QString notes = pinwick::test::makeFolder("options") + "/notes";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    const QList<QStringList> refused {
        {"--bogus"}, {"-TesselFolder", notes, "--bogus"}, {"notes"},
        {"-TesselFolder", notes, "-style"}, // Qt's, without its value
    };
    for (const QStringList& arguments : refused) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(PINWICK_APP_PATH, arguments);
        ASSERT_TRUE(app.waitForFinished(60'000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 64);
        EXPECT_EQ(app.readAllStandardError(), "usage: pinwick [-TesselFolder <folder>]\n");
        EXPECT_EQ(app.readAllStandardOutput(), "");
        EXPECT_FALSE(QFileInfo::exists(notes));
    }

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(PINWICK_APP_PATH,
        {"-TesselFolder", notes, "-platform", "offscreen", "--reverse", "-style", "fusion", "-name", "desk"});
    ASSERT_TRUE(app.waitForStarted(60'000));
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(notes) || QDir(notes).entryList({"*.md"}).isEmpty()) {
        ASSERT_LT(waited.elapsed(), 60'000)
            << "no desk started: " << app.readAllStandardError().toStdString();
        ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
        app.waitForFinished(50);
    }
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(60'000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}
