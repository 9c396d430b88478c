#include "onboarding/TourSession.h"

#include "FakeDesk.h"
#include "X11Desktop.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

class TitleScreen final : public TourScreen {
public:
    void setOnInput(std::function<void(TourInput)>) override { }
    void show(const TourScene& scene, bool) override { titles.append(scene.card.title.spoken()); }
    void hide() override { }
    // Layout needs a size before anything is shown; a fixed one avoids a real panel.
    QSizeF panelSize(const HintCard&, double width) override { return QSizeF(width + 6, 180); }
    QStringList titles;
};

} // namespace

// Switching workspaces reaches a running tour through the window manager's current-desktop property.
TEST(TourWatch, AWorkspaceSwitchReachesTheTour)
{
    Openbox openbox;
    ASSERT_TRUE(openbox.start());

    DeskFixture desk;
    desk.putCard(u"alpha"_s, u"Alpha"_s);
    DeskController& controller = desk.start();
    auto screen = std::make_unique<TitleScreen>();
    // Kept because the session takes ownership of the screen below; valid only while the session
    // lives.
    TitleScreen* titles = screen.get();
    TourSources sources = TourSources::live(
        controller, nullptr, desk.folder, [] {}, [] {}, [](bool) {});
    sources.isActive = [] { return true; };
    TourSession session(std::move(sources), std::move(screen));

    session.receive(TourInput::begin(TourStart::lastPage));
    session.receive(TourInput::back());
    ASSERT_EQ(session.flow().stop->phase, TourPhase::follow);

    // Desktops count from 0, so this is the second.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("1")});
    EXPECT_TRUE(settle([&] { return titles->titles.last() == u"Still here on this workspace"_s; }))
        << titles->titles.join(u" | "_s).toStdString();
}
