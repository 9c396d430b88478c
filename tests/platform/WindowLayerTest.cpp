/*
 * Tests real windows on an X server, with openbox managing them, xdotool supplying the pointer and
 * xcompmgr run as the compositor where one is wanted. The fixture has openbox running before a
 * test maps its first window, and Drag adds a shown window whose presses go to a PressTracker that
 * reports back into two lists. Server, window manager and compositor all answer in their own time,
 * so a test acts, waits with settle for the state to arrive, and only then checks what must
 * already hold.
 */
#include "platform/Popover.h"
#include "platform/PressTracker.h"
#include "platform/x11/Compositor.h"
#include "platform/x11/WindowHints.h"

#include "X11Desktop.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QResizeEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace pinwick;
using namespace Qt::StringLiterals;
using pinwick::test::settle;

namespace {

// Runs xdotool to its end, so the input is sent before the next line of a test. A failed assertion
// here returns from this helper only: the failure is recorded, but the calling test goes on.
void run(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // This is also false when xdotool can't be started, so the exit code below is read only from a
    // process that ran.
    ASSERT_TRUE(process.waitForFinished(10'000)) << arguments.join(' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// Runs the event loop until the condition holds or two seconds pass.
xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root()
{
    // The first screen of the setup data. That data belongs to the connection and must not be
    // freed, unlike the replies below.
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// Asks the root window for the property by which a running window manager announces itself. It
// takes two round trips, one for the atom and one for the property.
bool windowManagerRuns()
{
    xcb_connection_t* c = connection();
    // An array, not a pointer, so that sizeof gives its length: 25 bytes with the closing null, 24
    // sent.
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return false;
    // Offset 0 and length 1 count 32-bit units, so one window id is asked for. A property that
    // isn't set gives a reply of length 0, hence the test for exactly 4 bytes.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, false, root(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = reply && xcb_get_property_value_length(reply) == 4;
    // The caller owns xcb replies and frees them with free, which accepts a null reply too.
    std::free(reply);
    std::free(atom);
    return runs;
}

// Every test runs in its own process on its own server, with openbox as the window manager.
class WindowLayer : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without a window
    // manager.
    void SetUp() override
    {
        ASSERT_TRUE(x11::isX11());
        // Windows mapped before openbox runs its start-up command can be lost.
        ASSERT_TRUE(windowManager.start());
        ASSERT_TRUE(windowManagerRuns());
    }

    // A frameless card-like window shown without taking the focus.
    std::unique_ptr<QWidget> makeWindow(const QRect& geometry)
    {
        auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setGeometry(geometry);
        return window;
    }

    // As a base class member this outlives the members of Drag, so the dragged window is gone
    // before openbox is.
    test::Openbox windowManager;
};

TEST_F(WindowLayer, HintsSurviveHideAndShow)
{
    auto window = makeWindow(QRect(100, 100, 240, 180));
    x11::WindowHints::attach(window.get());
    // Several rounds, because the hints must be there again after each hide, not just on the first
    // show.
    for (int round = 0; round < 3; ++round) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << round;
        std::optional<x11::HintState> hints;
        // Read once the window manager has taken the window in.
        settle([&] {
            // The result of the wait is dropped: when it runs out, the checks below tell which
            // hint is missing.
            hints = x11::readHints(window.get());
            return hints && hints->everyDesktop && hints->skipTaskbar && hints->skipPager;
        });
        ASSERT_TRUE(hints) << round;
        EXPECT_TRUE(hints->everyDesktop) << round;
        EXPECT_TRUE(hints->skipTaskbar) << round;
        EXPECT_TRUE(hints->skipPager) << round;
        window->hide();
        // Until the window manager has let go of it: it drops the hints of a hidden window.
        settle([&] {
            // Without this wait the next round could read hints left over from this one and pass
            // on them.
            hints = x11::readHints(window.get());
            return !hints || !hints->everyDesktop;
        });
    }
}

// A text view that drags its window from any press, as a card's title does.
class DragEdit : public QTextEdit {
public:
    explicit DragEdit(PressTracker& tracker)
        : m_tracker(tracker)
    { }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Presses reach a text view through its viewport, while the window is what moves. A press
        // the tracker doesn't take goes on to the text view as usual.
        if (!m_tracker.begin(viewport(), window(), event))
            QTextEdit::mousePressEvent(event);
    }

private:
    PressTracker& m_tracker;
};

class Drag : public WindowLayer {
protected:
    void SetUp() override
    {
        WindowLayer::SetUp();
        window = makeWindow(QRect(200, 200, 300, 200));
        edit = new DragEdit(tracker);
        edit->setParent(window.get());
        edit->setGeometry(0, 0, 300, 200);
        edit->setPlainText(QStringLiteral("Click somewhere in this title\nthen a body"));
        x11::WindowHints::attach(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The window manager may still be placing the window, and the tests reckon their positions
        // from (200, 200).
        ASSERT_TRUE(settle([&] { return window->geometry().topLeft() == QPoint(200, 200); }));
        tracker.moved = [this](const QRect& frame) { moves.append(frame); };
        tracker.dropped = [this](const QRect& frame) { drops.append(frame); };
    }

    QPoint onWord(const QString& word) const
    {
        // The found cursor selects the word and stands at its end, so this is the caret's
        // rectangle behind the last letter, in viewport coordinates.
        const QRect r = edit->cursorRect(edit->document()->find(word));
        return edit->viewport()->mapToGlobal(r.center());
    }

    // Declared before the window so that it is destroyed after it: the text view holds a reference
    // to it.
    PressTracker tracker;
    std::unique_ptr<QWidget> window;
    // Owned by the window, as its child.
    DragEdit* edit = nullptr;
    QList<QRect> moves;
    QList<QRect> drops;
};

QStringList at(const QPoint& p)
{
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

TEST_F(Drag, APointerDragMovesTheWindowAndDropsItOnce)
{
    // Taken once, before the window moves. Worked out again during the drag, it would move along
    // with the window.
    const QPoint start = onWord(QStringLiteral("somewhere"));
    run(at(start));
    run({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 5; ++step)
        run(at(start + QPoint(step * 20, step * 10)));
    run({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(settle([&] { return !drops.isEmpty(); }));

    EXPECT_EQ(drops.size(), 1);
    // Five steps of (20, 10) add up to (100, 50), which takes the corner from (200, 200) to (300,
    // 250). The size stays.
    EXPECT_EQ(drops[0], QRect(300, 250, 300, 200));
    // Qt folds pointer motion that queued up, so there may be fewer steps than moves.
    EXPECT_FALSE(moves.isEmpty());
    EXPECT_EQ(moves.last(), drops[0]);
    // The tracker's frame is what was asked for. This checks that the window really got there.
    EXPECT_TRUE(settle([&] { return window->geometry().topLeft() == QPoint(300, 250); }))
        << window->geometry().x() << "," << window->geometry().y();
}

TEST_F(Drag, APressWithoutMovementPutsTheCaretWhereClicked)
{
    const QPoint target = onWord(QStringLiteral("title"));
    // Worked out before the click, from the same point. The caret starts at 0 and the word ends at
    // 29, so the wait below can't be met before the click has worked.
    const int expected = edit->cursorForPosition(edit->viewport()->mapFromGlobal(target)).position();
    run(at(target));
    run({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(settle([&] { return edit->textCursor().position() == expected; }))
        << edit->textCursor().position() << " instead of " << expected;
    EXPECT_TRUE(drops.isEmpty());
    EXPECT_EQ(window->geometry().topLeft(), QPoint(200, 200));
}

// Paints the root window one colour, as a desktop would.
void paintDesktop(quint32 rgb)
{
    xcb_connection_t* c = connection();
    // The background pixel shows only where the window is cleared afterwards, so the order of
    // these two requests matters.
    xcb_change_window_attributes(c, root(), XCB_CW_BACK_PIXEL, &rgb);
    // A width and height of 0 reach to the window's far edges, so this clears all of it.
    xcb_clear_area(c, false, root(), 0, 0, 0, 0);
    // Neither request has a reply to wait for, so without the flush they could stay in the
    // client's buffer.
    xcb_flush(c);
}

// A rounded card painted opaque inside its outline.
class Card : public QWidget {
public:
    Card()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        x11::WindowHints::attach(
            this, [](const QSize& size) { return QRegion(shape(size).toFillPolygon().toPolygon()); });
    }
    // Used for the mask and for the painting, so that both follow the same outline at any size.
    static QPainterPath shape(const QSize& size)
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 20, 20);
        return path;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillPath(shape(size()), QColor(250, 246, 232));
    }
};

QColor pixelOnScreen(const QPoint& p)
{
    // Window 0 is the whole screen, so this sees the desktop and other windows too, and the point
    // is in screen coordinates.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return shot.pixelColor(p);
}

TEST_F(WindowLayer, WithoutACompositorTheCornersShowTheDesktop)
{
    paintDesktop(0x3366aa);
    ASSERT_FALSE(x11::Compositor::instance()->isRunning());
    Card card;
    card.setGeometry(150, 120, 240, 180);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_TRUE(x11::WindowHints::of(&card)->isMasked());
    // The card's centre: 150 + 120 and 120 + 90. Once it has the card's colour the card is
    // painted, and the corners can be judged.
    ASSERT_TRUE(settle([&] { return pixelOnScreen(QPoint(270, 210)) == QColor(250, 246, 232); }));
    // One pixel inside the card's rectangle but outside its outline: about 26 from the centre of
    // the corner's arc, whose radius is 20. The point below is its counterpart at the bottom
    // right.
    EXPECT_EQ(pixelOnScreen(QPoint(151, 121)), QColor(0x33, 0x66, 0xaa));
    EXPECT_EQ(pixelOnScreen(QPoint(388, 298)), QColor(0x33, 0x66, 0xaa));
}

TEST_F(WindowLayer, ACompositorStartingOrStoppingSwitchesBetweenTranslucencyAndMask)
{
    Card card;
    card.setGeometry(150, 120, 240, 180);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    x11::Compositor* compositor = x11::Compositor::instance();
    ASSERT_FALSE(compositor->isRunning());
    EXPECT_TRUE(x11::WindowHints::of(&card)->isMasked());
    EXPECT_TRUE(card.testAttribute(Qt::WA_TranslucentBackground));

    auto xcompmgr = std::make_unique<test::Program>(QStringLiteral("xcompmgr"));
    ASSERT_TRUE(xcompmgr->started());
    ASSERT_TRUE(settle([&] { return compositor->isRunning(); }));
    EXPECT_FALSE(x11::WindowHints::of(&card)->isMasked());
    EXPECT_TRUE(card.mask().isEmpty());

    xcompmgr.reset();
    ASSERT_TRUE(settle([&] { return !compositor->isRunning(); }));
    EXPECT_TRUE(x11::WindowHints::of(&card)->isMasked());
    EXPECT_FALSE(card.mask().isEmpty());
}

// A compositor that met the window before its map may give it a shadow that goes only with a change
// of size (xcompmgr does, now and then). It draws nothing of a window, shadow included, before the
// window is painted: so no paint comes before the window system has reported that change.
TEST_F(WindowLayer, WithACompositorAWindowPaintsOnlyOnceItsSizeHasChangedAfterTheMap)
{
    auto xcompmgr = std::make_unique<test::Program>(QStringLiteral("xcompmgr"), QStringList {u"-c"_s});
    ASSERT_TRUE(xcompmgr->started());
    ASSERT_TRUE(settle([] { return x11::Compositor::instance()->isRunning(); }));

    // Filters the events of both the widget and its native window: sizes are taken from the
    // window, paints from the widget. It must outlive the card, so it is declared first.
    struct Watch final : QObject {
        QSize shown;
        bool resized = false;
        int paints = 0;
        int paintsBeforeResize = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Resize && watched->isWindowType()
                && static_cast<QResizeEvent*>(event)->size() != shown)
                resized = true;
            if (event->type() == QEvent::Paint && watched->isWidgetType()) {
                ++paints;
                if (!resized)
                    ++paintsBeforeResize;
            }
            return false;
        }
    } watch;
    Card card;
    card.setGeometry(150, 120, 240, 180);
    watch.shown = card.size();
    card.installEventFilter(&watch);
    // Creates the native window before the show. Without it windowHandle() would be null and there
    // would be nothing to filter.
    card.winId();
    card.windowHandle()->installEventFilter(&watch);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // The change of size is passing: the card must end up painted and back at the size it was
    // given.
    ASSERT_TRUE(settle([&] { return watch.paints > 0 && card.size() == watch.shown; }));
    EXPECT_TRUE(watch.resized);
    EXPECT_EQ(watch.paintsBeforeResize, 0);
    EXPECT_FALSE(x11::WindowHints::of(&card)->isMasked());
}

class Pressable : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // Leaves the event accepted, so a press counted here doesn't go on to the parent.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(WindowLayer, APressOutsideAPopoverActsWhereItLandsExceptOnItsControl)
{
    auto window = makeWindow(QRect(100, 100, 400, 300));
    auto* control = new Pressable(window.get());
    control->setGeometry(10, 10, 40, 200);
    auto* other = new Pressable(window.get());
    other->setGeometry(300, 10, 60, 60);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(settle([&] { return window->geometry().topLeft() == QPoint(100, 100); }));
    Popover popover(control);
    // Opens the popover with new content beside the control, anchored to a strip 40 wide and 2
    // high, halfway down it.
    const auto open = [&] {
        auto* content = new QWidget;
        content->setFixedSize(132, 107);
        popover.show(
            content, QRect(control->mapToGlobal(QPoint(0, 100)), QSize(40, 2)), Popover::Edge::right);
        return QTest::qWaitForWindowExposed(popover.window());
    };

    ASSERT_TRUE(open());
    const QPoint onControl = control->mapToGlobal(QPoint(20, 50));
    run(at(onControl));
    run({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(settle([&] { return !popover.isOpen(); }));

    // The next click's press comes after anything the first one could have left for the control.
    ASSERT_TRUE(open());
    run(at(other->mapToGlobal(QPoint(30, 30))));
    run({QStringLiteral("click"), QStringLiteral("1")});
    // One click both closes the popover and reaches the widget under it.
    ASSERT_TRUE(settle([&] { return other->presses == 1; }));
    EXPECT_FALSE(popover.isOpen());
    EXPECT_EQ(control->presses, 0);
}

} // namespace
