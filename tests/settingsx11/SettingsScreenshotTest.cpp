#include "../settingswindow/SettingsFixture.h"

#include "app/SettingsPane.h"
#include "ink/Palette.h"
#include "look/SettingsSidebar.h"

#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

namespace pinwick::test {

namespace {

// Each pane is shown on a real X server and grabbed from the screen. The pictures are kept
// in PINWICK_SCREENSHOTS when it names a folder, for a person to look at; the test checks
// the colours that must hold whatever the fonts are.
TEST(SettingsScreenshot, EveryPaneDrawsOnTheLightCanvasBesideTheDarkSidebar)
{
    SettingsFixture fixture;
    SettingsWindow window(fixture.collaborators(std::nullopt));
    window.showSettings();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString folder = qEnvironmentVariable("PINWICK_SCREENSHOTS");
    for (const SettingsSection section : SettingsCopy::sections) {
        window.select(section);
        // The selected row's band, once the window has drawn the selection.
        const int row = 52 + int(section) * SettingsSidebar::rowHeight + 2;
        QImage shot;
        settle([&] {
            shot = window.grab().toImage();
            return shot.pixelColor(160, row) == Palette::Settings::canvas();
        });
        const QString name = SettingsCopy::title(section).toLower();
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window.screen()->grabWindow(0).save(folder + QStringLiteral("/settings-%1.png").arg(name));
            shot.save(folder + QStringLiteral("/window-%1.png").arg(name));
        }
        EXPECT_EQ(shot.pixelColor(4, shot.height() - 4), Palette::Settings::inverse()) << name.toStdString();
        EXPECT_EQ(shot.pixelColor(shot.width() - 20, shot.height() - 4), Palette::Settings::canvas());
        EXPECT_EQ(shot.pixelColor(160, row), Palette::Settings::canvas());
    }
}

} // namespace
} // namespace pinwick::test
