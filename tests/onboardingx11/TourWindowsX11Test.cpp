#include "card/ActionButton.h"
#include "card/CardView.h"
#include "card/CardWindow.h"
#include "onboarding/FolderOpener.h"
#include "onboarding/GuideOverlay.h"
#include "onboarding/HintPanel.h"
#include "onboarding/TourScript.h"
#include "onboarding/TourSession.h"
#include "onboarding/TourStage.h"
#include "platform/ScreenSpace.h"
#include "platform/x11/Compositor.h"
#include "platform/x11/WindowHints.h"

#include "../onboarding/TourFixtures.h"

#include "X11Desktop.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForFinished(10'000)) << arguments.join(' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

void click(QPoint at)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// A plain opaque window that counts the presses it gets.
class Surface : public QWidget {
public:
    Surface(const QRect& geometry, QColor color)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
        , m_color(color)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(geometry);
    }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    // Quick clicks close together arrive as a double click.
    void mouseDoubleClickEvent(QMouseEvent*) override { ++presses; }

private:
    QColor m_color;
};

const QColor desktop(200, 210, 220);
const QColor paper(250, 240, 190);

class TourWindows : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11::isX11());
        // Windows mapped before openbox runs its start-up command can be lost.
        ASSERT_TRUE(windowManager.start());

        // A light desktop under everything, so black can only come from us. One row short of
        // the screen: openbox would take a screen-sized undecorated window for a full-screen one.
        backdrop = std::make_unique<Surface>(
            QGuiApplication::primaryScreen()->geometry().adjusted(0, 0, 0, -1), desktop);
        backdrop->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(backdrop.get()));
        card = std::make_unique<Surface>(QRect(500, 400, 240, 260), paper);
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        settle([&] { return card->geometry() == QRect(500, 400, 240, 260); });
    }

    // The phase's scene laid out around the card window, whose top-left button is the new-card control.
    TourScene sceneOf(TourPhase phase, TourStage& stage)
    {
        const ScreenSpace space = ScreenSpace::current();
        TourWorld world = worldOf(deskWith({{u"A"_s, std::nullopt}, {u"B"_s, std::nullopt}}));
        const UpRect stack = space.toUp(QRectF(card->geometry()));
        const UpRect control = space.toUp(QRectF(510, 410, 24, 24));
        const Measuring measure = [&](const Measure& m) -> std::optional<UpRect> {
            if (m.which() == Measure::Case::stack)
                return stack;
            if (m.which() == Measure::Case::control)
                return control;
            return std::nullopt;
        };
        const HintCard hint = Stop {phase, Reading::fresh(), false}.card(world);
        const Pointing pointing = TourSession::layout(TourScript::script(phase).aim, world, measure,
            std::nullopt, [&](double width) { return stage.panelSize(hint, width); });
        return TourScene {hint, pointing, {}};
    }

    // A screenshot once it shows what the test needs, or the last one taken when that never comes.
    static QImage screenOnce(const std::function<bool(const QImage&)>& ready)
    {
        QImage shot;
        settle([&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return ready(shot);
        });
        return shot;
    }

    void shoot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("PINWICK_SCREENSHOTS");
        if (!folder.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u"/tour-"_s + name + u".png"_s);
    }

    test::Openbox windowManager;
    std::unique_ptr<Surface> backdrop;
    std::unique_ptr<Surface> card;
};

bool isBlack(QRgb p)
{
    return qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40;
}

} // namespace

TEST_F(TourWindows, OverlayWithoutACompositorLeavesTheDesktopVisibleAndDrawsItsRings)
{
    TourStage stage;
    const TourScene scene = sceneOf(TourPhase::clickNew, stage);
    stage.show(scene, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.overlay()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.panel()));

    EXPECT_TRUE(stage.overlay()->isOpaque());
    ASSERT_TRUE(x11::WindowHints::of(stage.overlay()));
    EXPECT_TRUE(x11::WindowHints::of(stage.overlay())->isMasked());
    EXPECT_EQ(stage.overlay()->geometry(), QGuiApplication::primaryScreen()->geometry());

    // Once the ring is drawn.
    const QImage shot = screenOnce([](const QImage& image) {
        const QColor line(image.pixel(509, 422));
        return line.red() > line.green() + 40;
    });
    shoot(u"click-new"_s);
    const QRect panel = stage.panel()->geometry();
    const QRect ring = QRect(508, 408, 28, 28).adjusted(-8, -8, 8, 8);
    int black = 0;
    int samples = 0;
    for (int y = 5; y < shot.height() - 1; y += 37) {
        for (int x = 5; x < shot.width(); x += 41) {
            const QPoint p(x, y);
            if (panel.adjusted(-12, -12, 12, 12).contains(p) || ring.contains(p))
                continue;
            ++samples;
            if (isBlack(shot.pixel(p)))
                ++black;
        }
    }
    EXPECT_GT(samples, 500);
    EXPECT_EQ(black, 0);
    // The card under the overlay shows its own paper; the ring's line is drawn in the accent colour.
    EXPECT_EQ(QColor(shot.pixel(700, 640)), paper);
    const QColor line(shot.pixel(509, 422));
    EXPECT_GT(line.red(), line.green() + 40) << line.name().toStdString();
    // The panel shows its paper, not black.
    EXPECT_FALSE(isBlack(shot.pixel(panel.center())));

    // The last page, with its finishing button, for a person to look at.
    stage.show(sceneOf(TourPhase::done, stage), false);
    QApplication::processEvents();
    shoot(u"done"_s);
}

TEST_F(TourWindows, WithoutACompositorTheHintPanelLooksLikeACard)
{
    TourStage stage;
    stage.show(sceneOf(TourPhase::clickNew, stage), false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.panel()));
    ASSERT_TRUE(x11::WindowHints::of(stage.panel())->isMasked());
    // A desktop card beside it, for its edge.
    auto* view = new CardView(
        CardView::Home::desktop(WindowDrag {}), [](const Command&) {}, [](bool) {});
    view->apply(CardFace {CardID(u"a"_s), Note::fromMarkdown(u"# A card\n"_s), std::nullopt, std::nullopt},
        false, false);
    CardWindow cardWindow(view, WindowEnlarge {});
    cardWindow.setGeometry(40, 40, 200, 160);
    cardWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cardWindow));
    // Once both windows are painted on the screen where they now stand.
    const QImage shot = screenOnce([&](const QImage& image) {
        return QColor(image.pixel(stage.panel()->geometry().center())) != desktop
            && QColor(image.pixel(cardWindow.geometry().topLeft() + QPoint(100, 3))) != desktop
            && QColor(image.pixel(cardWindow.geometry().center())) != desktop;
    });
    shoot(u"hint-panel"_s);
    const QRect panel = stage.panel()->geometry();
    const int w = panel.width(), h = panel.height();
    // The corners inside the window's square but outside its rounded shape show the desktop.
    for (QPoint corner :
        {QPoint(0, 0), QPoint(2, 2), QPoint(w - 1, 0), QPoint(w - 3, h - 3), QPoint(4, h - 5)})
        EXPECT_EQ(QColor(shot.pixel(panel.topLeft() + corner)), desktop) << corner.x() << "," << corner.y();
    // Its edge has the colour of a card's edge, not one darkened by what lies under an unpainted window.
    const QColor cardEdge(shot.pixel(cardWindow.geometry().topLeft() + QPoint(100, 3)));
    for (QPoint edge : {QPoint(w / 2, 3), QPoint(3, h / 2)}) {
        const QColor hintEdge(shot.pixel(panel.topLeft() + edge));
        EXPECT_LT(std::abs(hintEdge.red() - cardEdge.red()) + std::abs(hintEdge.green() - cardEdge.green())
                + std::abs(hintEdge.blue() - cardEdge.blue()),
            24)
            << hintEdge.name().toStdString() << " " << cardEdge.name().toStdString();
    }
}

TEST_F(TourWindows, ClicksGoThroughTheOverlayAndItNeverTakesTheFocus)
{
    TourStage stage;
    QList<TourInput> inputs;
    stage.setOnInput([&](TourInput input) { inputs.append(input); });
    stage.show(sceneOf(TourPhase::clickNew, stage), false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.overlay()));

    // On the ring's line, inside the ring and elsewhere: every click reaches the card below.
    const QPoint points[] = {QPoint(509, 422), QPoint(522, 422), QPoint(700, 620)};
    for (int i = 0; i < 3; ++i) {
        click(points[i]);
        EXPECT_TRUE(settle([&] { return card->presses == i + 1; })) << i << " " << card->presses;
    }
    EXPECT_NE(QApplication::activeWindow(), stage.overlay());

    // A page with Next: the panel's button under the overlay takes the click.
    stage.show(sceneOf(TourPhase::stack, stage), false);
    ActionButton* next = stage.panel()->hint()->next();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.panel()));
    ASSERT_TRUE(next->isVisible());
    click(next->mapToGlobal(next->rect().center()));
    EXPECT_TRUE(settle([&] { return !inputs.isEmpty(); }));
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_EQ(inputs[0], TourInput::next());
    EXPECT_NE(QApplication::activeWindow(), stage.overlay());
    shoot(u"stack"_s);

    stage.hide();
    EXPECT_FALSE(stage.overlay()->isVisible());
    EXPECT_FALSE(stage.panel()->isVisible());
}

// A window that takes the keyboard, like the stack's page, and keeps what is typed.
class Typed : public QWidget {
public:
    Typed()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setGeometry(60, 60, 200, 150);
        setFocusPolicy(Qt::StrongFocus);
    }
    QString text;

protected:
    void keyPressEvent(QKeyEvent* event) override { text += event->text(); }
};

TEST_F(TourWindows, ClicksOnThePanelLeaveTheKeyboardWhereItWasUntilTheLastPage)
{
    Typed page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    click(page.mapToGlobal(QPoint(100, 75)));
    ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == &page; }));

    TourStage stage;
    QList<TourInput> inputs;
    stage.setOnInput([&](TourInput input) { inputs.append(input); });
    stage.show(sceneOf(TourPhase::typeOnBlank, stage), false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.panel()));
    HintView* hint = stage.panel()->hint();
    ASSERT_TRUE(hint->moreLink()->isVisible());
    // The clicks need the panel painted on the screen where it now stands.
    screenOnce([&](const QImage& image) {
        return QColor(image.pixel(hint->body()->mapToGlobal(hint->body()->rect().center()))) != desktop
            && QColor(image.pixel(hint->moreLink()->mapToGlobal(hint->moreLink()->rect().center())))
            != desktop;
    });

    // The panel's body, then its "More" link: the link works and the page keeps the keyboard.
    click(hint->body()->mapToGlobal(hint->body()->rect().center()));
    click(hint->moreLink()->mapToGlobal(hint->moreLink()->rect().center()));
    ASSERT_TRUE(settle([&] { return !inputs.isEmpty(); }));
    EXPECT_EQ(inputs.first(), TourInput::more());
    // Keys typed after the clicks reach the page, and it is still the active window once they have.
    xdotool({QStringLiteral("type"), QStringLiteral("ab")});
    EXPECT_TRUE(settle([&] { return page.text == QStringLiteral("ab"); })) << page.text.toStdString();
    EXPECT_EQ(QApplication::activeWindow(), &page);

    // The last page takes the keyboard: Return presses its finishing button.
    inputs.clear();
    stage.show(sceneOf(TourPhase::done, stage), true);
    ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == stage.panel(); }));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(settle([&] { return !inputs.isEmpty(); }));
    stage.hide();
}

TEST_F(TourWindows, WithACompositorTheOverlayIsTranslucentWithItsGlowAndStillTakesNoClicks)
{
    x11::Compositor* compositor = x11::Compositor::instance();
    auto xcompmgr = std::make_unique<test::Program>(QStringLiteral("xcompmgr"));
    ASSERT_TRUE(xcompmgr->started());
    ASSERT_TRUE(settle([&] { return compositor->isRunning(); }));

    TourStage stage;
    stage.show(sceneOf(TourPhase::clickNew, stage), false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.overlay()));
    EXPECT_FALSE(stage.overlay()->isOpaque());
    EXPECT_FALSE(x11::WindowHints::of(stage.overlay())->isMasked());

    // Once the compositor has drawn the overlay's glow beside the ring.
    const QImage shot
        = screenOnce([&](const QImage& image) { return QColor(image.pixel(522, 445)) != paper; });
    shoot(u"composited"_s);
    // Far from everything the desktop shows as it is; just outside the halo the glow tints it.
    EXPECT_EQ(QColor(shot.pixel(1000, 900)), desktop);
    EXPECT_EQ(QColor(shot.pixel(700, 640)), paper);
    EXPECT_NE(QColor(shot.pixel(522, 445)), paper);

    click(QPoint(509, 422));
    EXPECT_TRUE(settle([&] { return card->presses == 1; })) << card->presses;

    // The compositor goes away: the overlay is shaped again.
    xcompmgr.reset();
    ASSERT_TRUE(settle([&] { return !compositor->isRunning(); }));
    EXPECT_TRUE(stage.overlay()->isOpaque());
    EXPECT_TRUE(x11::WindowHints::of(stage.overlay())->isMasked());
}

// The last page's button through the launcher a Linux desktop has, played here by small scripts on
// PATH: with no launcher, or one that knows no program for folders, nothing shows the folder and the
// tour must say so.
TEST(FolderOpener, TellsWhetherAnythingCouldShowTheFolder)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString folder = bin.filePath(u"my notes"_s);
    const QString opened = bin.filePath(u"opened"_s);
    const auto script = [&](const QString& name, const QByteArray& body) {
        QFile file(bin.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    const QByteArray path = qgetenv("PATH");
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    qputenv("PATH", QFile::encodeName(bin.path()));

    EXPECT_FALSE(FolderOpener::open(folder));

    script(u"xdg-open"_s, "echo \"$1\" > '" + QFile::encodeName(opened) + "'");
    script(u"xdg-mime"_s, "exit 0");
    EXPECT_FALSE(FolderOpener::open(folder));
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(opened));

    script(u"xdg-mime"_s, "echo filer.desktop");
    EXPECT_TRUE(FolderOpener::open(folder));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(opened).size() > 0; }, 10'000));
    QFile said(opened);
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    EXPECT_EQ(QUrl::fromEncoded(said.readAll().trimmed()).toLocalFile(), folder);
}
