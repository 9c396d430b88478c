#include "onboarding/TourSession.h"

#include "FakeDesk.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace pinwick;
using namespace pinwick::test;

namespace {

bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return done();
}

class TitleScreen final : public TourScreen {
public:
    void setOnInput(std::function<void(TourInput)>) override { }
    void show(const TourScene& scene, bool) override { titles.append(scene.card.title.spoken()); }
    void hide() override { }
    QSizeF panelSize(const HintCard&, double width) override { return QSizeF(width + 6, 180); }
    QStringList titles;
};

} // namespace

// Switching workspaces reaches a running tour through the window manager's current-desktop property.
TEST(TourWatch, AWorkspaceSwitchReachesTheTour)
{
    QTemporaryDir ready;
    const QString flag = ready.filePath(QStringLiteral("ready"));
    QProcess openbox;
    openbox.start(QStringLiteral("openbox"),
        {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + flag});
    ASSERT_TRUE(openbox.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(flag); }));

    DeskFixture desk;
    desk.putCard(u"alpha"_qs, u"Alpha"_qs);
    DeskController& controller = desk.start();
    auto screen = std::make_unique<TitleScreen>();
    TitleScreen* titles = screen.get();
    TourSources sources = TourSources::live(
        controller, nullptr, desk.folder, [] {}, [] {}, [](bool) {});
    sources.isActive = [] { return true; };
    TourSession session(std::move(sources), std::move(screen));

    session.receive(TourInput::begin(TourStart::lastPage));
    session.receive(TourInput::back());
    ASSERT_EQ(session.flow().stop->phase, TourPhase::follow);

    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("1")});
    EXPECT_TRUE(waitFor([&] { return titles->titles.last() == u"Still here on this workspace"_qs; }))
        << titles->titles.join(u" | "_qs).toStdString();

    openbox.terminate();
    openbox.waitForFinished(3000);
}
