#include "card/CardView.h"
#include "card/CardWindow.h"
#include "card/EnlargeResizer.h"
#include "card/FormatBar.h"
#include "card/HoverButtons.h"
#include "card/SlotGuide.h"
#include "editor/CardTextView.h"
#include "ink/Palette.h"
#include "platform/ResizeTracker.h"
#include "platform/ScreenSpace.h"
#include "platform/x11/Compositor.h"
#include "platform/x11/WindowHints.h"

#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

using namespace pinwick;
using pinwick::test::settle;

namespace {

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    ASSERT_TRUE(process.waitForFinished(10'000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// Asked on a connection of its own, with Qt's event loop not running, so that Qt takes in nothing the
// server says meanwhile.
bool compositorOwnsScreenUnseen()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, quint16(sizeof name - 1), name), nullptr);
    bool owned = false;
    QElapsedTimer waited;
    waited.start();
    while (atom && !owned && waited.elapsed() < 60'000) {
        xcb_get_selection_owner_reply_t* reply
            = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        if (!owned)
            QThread::msleep(5);
    }
    // Answered only once the server grab the compositor takes to redirect the windows is over.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::free(atom);
    xcb_disconnect(c);
    return owned;
}

// A plain "desktop" window of one colour under the card, so that the corners
// can be told from black.
class Desktop : public QWidget {
public:
    Desktop() { setGeometry(0, 0, 600, 500); }
    static QColor colour() { return QColor(40, 160, 90); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour()); }
};

class CardWindowX11 : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11::isX11());
        // Windows mapped before openbox runs its start-up command can be lost.
        ASSERT_TRUE(windowManager.start());

        desktop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));

        WindowDrag drag;
        drag.dropped = [this](const UpRect& frame) { drops << frame; };
        view = new CardView(
            CardView::Home::desktop(drag), [this](const Command& command) { sent.push_back(command); },
            [](bool) {});
        Note note = Note::fromMarkdown(
            u"# Groceries for the weekend\n\n- apples\n- bread\n- [ ] call the baker\n"_s);
        view->apply(CardFace {CardID(u"a"_s), note, CardColor::teal, std::nullopt}, false, false);
        window = std::make_unique<CardWindow>(view, WindowEnlarge {});
        window->setGeometry(100, 100, 200, 160);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(settle([&] { return window->geometry().topLeft() == QPoint(100, 100); }));
    }

    QImage screen()
    {
        QApplication::processEvents();
        QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // For a look by eye: the whole screen and the card enlarged four times.
        if (const QByteArray path = qgetenv("PINWICK_CARD_SHOT"); !path.isEmpty()) {
            shot.save(QString::fromLocal8Bit(path));
            shot.copy(window->geometry().adjusted(-10, -10, 10, 10))
                .scaled(880, 720, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(QString::fromLocal8Bit(path) + u".card.png"_s);
        }
        return shot;
    }

    // A screenshot once it shows what the test needs (the window painted, masked or composited),
    // or the last one taken when that never comes.
    QImage screenOnce(const std::function<bool(const QImage&)>& ready)
    {
        QImage shot;
        settle([&] {
            shot = screen();
            return ready(shot);
        });
        return shot;
    }

    test::Openbox windowManager;
    Desktop desktop;
    CardView* view = nullptr;
    std::unique_ptr<CardWindow> window;
    QList<UpRect> drops;
    std::vector<Command> sent;
};

int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST_F(CardWindowX11, WithoutACompositorTheCornersShowTheDesktop)
{
    ASSERT_TRUE(x11::WindowHints::of(window.get())->isMasked());
    const QPoint origin = window->geometry().topLeft();
    const QImage shot = screenOnce([&](const QImage& image) {
        return image.pixelColor(origin + QPoint(100, 150)).lightness() > 200; // the paper is painted
    });
    for (QPoint corner : {QPoint(0, 0), QPoint(2, 2), QPoint(199, 0), QPoint(0, 159), QPoint(198, 158)})
        EXPECT_LT(distance(shot.pixelColor(origin + corner), Desktop::colour()), 10)
            << corner.x() << "," << corner.y();
    // The paper inside, the teal stripe at the left.
    const QColor paper = shot.pixelColor(origin + QPoint(100, 150));
    EXPECT_GT(paper.lightness(), 200);
    EXPECT_LT(distance(paper, Desktop::colour()), 600);
    const QColor stripe = shot.pixelColor(origin + QPoint(7, 80));
    EXPECT_LT(distance(stripe, Palette::CardColors()[CardColor::teal]), 40);
}

TEST_F(CardWindowX11, APressWithoutMovementPutsTheCaretIntoTheText)
{
    // Into the title, which would drag the card once the pointer moves.
    const QPoint title = view->editor()->viewport()->mapToGlobal(QPoint(20, 8));
    xdotool({u"mousemove"_s, QString::number(title.x()), QString::number(title.y()), u"click"_s, u"1"_s});
    ASSERT_TRUE(settle([&] { return view->editor()->hasFocus(); }));
    EXPECT_TRUE(drops.isEmpty());
    EXPECT_EQ(window->geometry().topLeft(), QPoint(100, 100));
    EXPECT_GT(view->editor()->textCursor().position(), 0);
    EXPECT_LT(view->editor()->textCursor().position(), 8);
}

TEST_F(CardWindowX11, ADragByTheEdgeMovesTheCardAndDropsIt)
{
    const QPoint edge = window->mapToGlobal(QPoint(100, 5));
    xdotool({u"mousemove"_s, QString::number(edge.x()), QString::number(edge.y()), u"mousedown"_s, u"1"_s});
    for (int step = 1; step <= 5; ++step)
        xdotool(
            {u"mousemove"_s, QString::number(edge.x() + 12 * step), QString::number(edge.y() + 8 * step)});
    xdotool({u"mouseup"_s, u"1"_s});
    ASSERT_TRUE(settle([&] { return !drops.isEmpty(); }));
    EXPECT_EQ(drops.size(), 1);
    ASSERT_TRUE(settle([&] { return window->geometry().topLeft() == QPoint(160, 140); }))
        << window->geometry().x() << "," << window->geometry().y();
}

TEST_F(CardWindowX11, EditingShowsTheFormatBarAndAWiderEdgeInTheFocusColour)
{
    const QPoint body = view->editor()->viewport()->mapToGlobal(QPoint(60, 60));
    xdotool({u"mousemove"_s, QString::number(body.x()), QString::number(body.y()), u"click"_s, u"1"_s});
    ASSERT_TRUE(settle([&] { return view->isEditing(); }));
    view->hoverButtons()->setShown(true);
    const QPoint origin = window->geometry().topLeft();
    const QImage shot = screenOnce([&](const QImage& image) {
        return distance(image.pixelColor(origin + QPoint(100, 4)), Palette::focus()) < 30;
    });
    for (int y : {3, 4})
        EXPECT_LT(distance(shot.pixelColor(origin + QPoint(100, y)), Palette::focus()), 30) << y;
    EXPECT_FALSE(view->formatBar()->isHidden());
}

TEST_F(CardWindowX11, WithACompositorTheCornersShowTheDesktopToo)
{
    auto* compositor = x11::Compositor::instance();
    auto xcompmgr = std::make_unique<test::Program>(u"xcompmgr"_s);
    ASSERT_TRUE(xcompmgr->started());
    ASSERT_TRUE(settle([&] { return compositor->isRunning(); }));
    ASSERT_FALSE(x11::WindowHints::of(window.get())->isMasked());
    const QPoint origin = window->geometry().topLeft();
    // Once the compositor has drawn the window: its paper shows and its corner the desktop.
    const QImage shot = screenOnce([&](const QImage& image) {
        return image.pixelColor(origin + QPoint(100, 150)).lightness() > 200
            && distance(image.pixelColor(origin), Desktop::colour()) < 10;
    });
    for (QPoint corner : {QPoint(0, 0), QPoint(2, 2), QPoint(199, 0), QPoint(198, 158)})
        EXPECT_LT(distance(shot.pixelColor(origin + corner), Desktop::colour()), 10)
            << corner.x() << "," << corner.y();
    EXPECT_GT(shot.pixelColor(origin + QPoint(100, 150)).lightness(), 200);
}

TEST_F(CardWindowX11, WindowsMadeWhileAShadowingCompositorRunsShowTheDesktopInTheirMargins)
{
    // A compositor that draws shadows, running before the windows are made.
    auto* compositor = x11::Compositor::instance();
    auto xcompmgr = std::make_unique<test::Program>(u"xcompmgr"_s, QStringList {u"-c"_s});
    ASSERT_TRUE(xcompmgr->started());
    ASSERT_TRUE(settle([&] { return compositor->isRunning(); }));

    SlotGuide guide;
    guide.setGeometry(330, 280, 200, 160);
    guide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide));
    auto* second = new CardView(
        CardView::Home::desktop({}), [](const Command&) {}, [](bool) {});
    second->apply(CardFace {CardID(u"b"_s), Note::fromMarkdown(u"# Second\n"_s), std::nullopt, std::nullopt},
        false, false);
    CardWindow card(second, WindowEnlarge {});
    card.setGeometry(330, 40, 200, 160);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));

    const QPoint cardAt(330, 40);
    const QPoint guideAt(330, 280);
    // The margins outside the card's edge and the guide's outline, and the guide's inside.
    const QList<QPoint> clear
        = {cardAt, cardAt + QPoint(2, 2), cardAt + QPoint(199, 0), cardAt + QPoint(198, 158),
            guideAt + QPoint(1, 1), guideAt + QPoint(100, 80), guideAt + QPoint(198, 158)};
    auto shows = [&](const QImage& image) {
        if (image.pixelColor(cardAt + QPoint(100, 120)).lightness() <= 200) // the paper is drawn
            return false;
        for (QPoint at : clear)
            if (distance(image.pixelColor(at), Desktop::colour()) >= 10)
                return false;
        return true;
    };
    const QImage shot = screenOnce(shows);
    for (QPoint at : clear)
        EXPECT_LT(distance(shot.pixelColor(at), Desktop::colour()), 10) << at.x() << "," << at.y();
    EXPECT_GT(shot.pixelColor(cardAt + QPoint(100, 120)).lightness(), 200);
}

// A compositor that starts just before a window shows, before the application has heard of it: the
// window is shown masked, and once the compositor is known it must still be settled, or it keeps the
// shadow the compositor made for it before its map.
TEST_F(CardWindowX11, AWindowShownAsACompositorArrivesShowsTheDesktopInItsMargins)
{
    auto* compositor = x11::Compositor::instance();
    ASSERT_FALSE(compositor->isRunning());
    auto xcompmgr = std::make_unique<test::Program>(u"xcompmgr"_s, QStringList {u"-c"_s});
    ASSERT_TRUE(xcompmgr->started());
    // The compositor takes over without this process looking: no events are read meanwhile. It owns the
    // screen's compositing selection, then redirects the windows under a server grab, which a request
    // after that waits out.
    ASSERT_TRUE(compositorOwnsScreenUnseen());
    auto* second = new CardView(
        CardView::Home::desktop({}), [](const Command&) {}, [](bool) {});
    second->apply(CardFace {CardID(u"b"_s), Note::fromMarkdown(u"# Second\n"_s), std::nullopt, std::nullopt},
        false, false);
    CardWindow card(second, WindowEnlarge {});
    card.setGeometry(330, 40, 200, 160);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    ASSERT_TRUE(settle([&] { return compositor->isRunning(); }));
    ASSERT_TRUE(settle([&] { return !x11::WindowHints::of(&card)->isMasked(); }));

    const QPoint at(330, 40);
    // The margins all round, where a shadow would fall.
    const QList<QPoint> clear = {at + QPoint(1, 1), at + QPoint(198, 1), at + QPoint(1, 158),
        at + QPoint(198, 158), at + QPoint(100, 158), at + QPoint(198, 80)};
    const QImage shot = screenOnce([&](const QImage& image) {
        if (image.pixelColor(at + QPoint(100, 120)).lightness() <= 200)
            return false;
        for (QPoint p : clear)
            if (distance(image.pixelColor(p), Desktop::colour()) >= 10)
                return false;
        return true;
    });
    for (QPoint p : clear)
        EXPECT_LT(distance(shot.pixelColor(p), Desktop::colour()), 10) << p.x() << "," << p.y();
}

// Without a compositor the guide is cut to its line: every pixel of it is the line's ink, none the
// black of a pixel the line's drawing missed.
TEST_F(CardWindowX11, WithoutACompositorTheSlotGuideShowsOnlyItsInkAndTheDesktop)
{
    SlotGuide guide;
    guide.setGeometry(330, 280, 200, 160);
    guide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide));
    ASSERT_TRUE(x11::WindowHints::of(&guide)->isMasked());
    for (const bool snaps : {false, true}) {
        guide.setSnaps(snaps);
        QColor ink = snaps ? Palette::accent() : Palette::guide();
        ink.setAlphaF(1);
        const QRect box = guide.geometry();
        const auto strays = [&](const QImage& image) {
            int count = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (distance(c, Desktop::colour()) >= 10 && distance(c, ink) >= 30)
                        ++count;
                }
            }
            return count;
        };
        // Once the line shows along the guide's top edge and the last look has
        // been repainted everywhere (a busy server shows the change in parts).
        const QImage shot = screenOnce([&](const QImage& image) {
            bool shows = false;
            for (int x = box.left() + 20; x < box.right() - 20 && !shows; ++x)
                shows = distance(image.pixelColor(x, box.top() + 4), ink) < 30;
            return shows && strays(image) == 0;
        });
        EXPECT_EQ(strays(shot), 0) << (snaps ? "snapping" : "dashed");
    }
}

// The Delete commands the view sent, by card.
QStringList deletes(const std::vector<Command>& sent)
{
    QStringList ids;
    for (const Command& command : sent) {
        if (const auto* remove = std::get_if<commands::Delete>(&command))
            ids << remove->id.rawValue;
    }
    return ids;
}

TEST_F(CardWindowX11, TheDeleteQuestionIsModalToItsCardCancelSendsNothingAndDeleteSendsDelete)
{
    // A view moved into a new window asks over that window.
    CardView* taken = window->takeView();
    window = std::make_unique<CardWindow>(taken, WindowEnlarge {});
    window->setGeometry(100, 100, 200, 160);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto ask = [&]() -> QWidget* {
        taken->hoverButtons()->setShown(true);
        taken->deleteButton()->fire();
        QWidget* question = nullptr;
        settle([&] { return (question = QApplication::activeModalWidget()) != nullptr; });
        // The keys below go to the question once it has the keyboard.
        settle([&] { return question && question->isActiveWindow(); });
        return question;
    };

    QWidget* question = ask();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question->parentWidget(), window.get());
    xdotool({u"key"_s, u"Escape"_s});
    ASSERT_TRUE(settle([&] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(deletes(sent), QStringList());

    question = ask();
    ASSERT_TRUE(question);
    QPushButton* remove = nullptr;
    for (QPushButton* button : question->findChildren<QPushButton*>()) {
        if (button->text() == u"Delete"_s)
            remove = button;
    }
    ASSERT_TRUE(remove);
    const QPoint at = remove->mapToGlobal(remove->rect().center());
    xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
    ASSERT_TRUE(settle([&] { return !deletes(sent).isEmpty(); }));
    EXPECT_EQ(deletes(sent), QStringList({u"a"_s}));
}

TEST_F(CardWindowX11, WithoutACompositorTheWholeResizeBandOfAnEnlargedCardCanBeGrabbed)
{
    ASSERT_TRUE(x11::WindowHints::of(window.get())->isMasked());
    const ScreenSpace space = ScreenSpace::current();
    window->resizer()->setLimits(EnlargeLimits {QSizeF(100, 80), space.toUp(QRectF(0, 0, 1000, 800))});
    // 8 pixels in from the right: inside the shape, within the 6-point band measured from the shape's
    // edge (3 pixels in); a band measured from the window's edge would leave only 3 pixels to press.
    const QPoint band = window->mapToGlobal(QPoint(window->width() - 8, 80));
    xdotool({u"mousemove"_s, QString::number(band.x()), QString::number(band.y()), u"mousedown"_s, u"1"_s});
    for (int step = 1; step <= 4; ++step)
        xdotool({u"mousemove"_s, QString::number(band.x() + 10 * step), QString::number(band.y())});
    xdotool({u"mouseup"_s, u"1"_s});
    EXPECT_TRUE(settle([&] { return window->geometry() == QRect(100, 100, 240, 160); }))
        << window->geometry().width() << "x" << window->geometry().height();
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(CardWindowX11, KeepsItsWorkspaceHintsAfterHideAndShow)
{
    // Openbox keeps no sticky state of its own; every workspace is _NET_WM_DESKTOP.
    const auto quiet = [&] {
        const std::optional<x11::HintState> hints = x11::readHints(window.get());
        return hints && hints->everyDesktop && hints->skipTaskbar && hints->skipPager;
    };
    ASSERT_TRUE(settle(quiet));
    window->hide();
    // Until the window manager has let go of it (it drops the hints when a window is hidden).
    settle([&] { return !x11::readHints(window.get()) || !quiet(); }, 1000);
    window->show();
    EXPECT_TRUE(settle(quiet));
}

} // namespace
