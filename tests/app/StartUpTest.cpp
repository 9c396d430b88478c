#include "TestEnvironment.h"

#include <gtest/gtest.h>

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
    }
}
