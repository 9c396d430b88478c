#include "platform/Popover.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

using Edge = Popover::Edge;

TEST(PopoverPlace, OpensOnThePreferredEdgeFlipsWhenItDoesNotFitAndStaysInside)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(132, 107);
    struct Case {
        QRect anchor;
        Edge edge;
        QRect placed;
    };
    const Case cases[] = {
        // Right of a stripe, centred on the anchor's middle.
        {{100, 300, 10, 2}, Edge::right, {110, 248, 132, 107}},
        // No room on the right: the left side.
        {{950, 300, 10, 2}, Edge::right, {818, 248, 132, 107}},
        // Below a dot, centred under it.
        {{400, 100, 20, 20}, Edge::bottom, {344, 120, 132, 107}},
        // No room below: above.
        {{400, 750, 20, 20}, Edge::bottom, {344, 643, 132, 107}},
        // Near the top of the screen: moved down inside it.
        {{100, 10, 10, 2}, Edge::right, {110, 0, 132, 107}},
        // No room on either side: the preferred side, moved inside.
        {{0, 300, 1000, 2}, Edge::right, {868, 248, 132, 107}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Popover::place(size, c.anchor, c.edge, screen), c.placed)
            << c.anchor.x() << "," << c.anchor.y();
    // A second screen with negative coordinates.
    EXPECT_EQ(Popover::place(size, QRect(-300, -200, 10, 2), Edge::right, QRect(-1280, -1024, 1280, 1024)),
        QRect(-290, -252, 132, 107));
}

class Pressable : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    std::function<void(QMouseEvent*)> onPress;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        if (onPress)
            onPress(event);
    }
};

class PopoverTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 400, 300);
        control = new Pressable(window.get());
        control->setGeometry(10, 10, 40, 200);
        other = new Pressable(window.get());
        other->setGeometry(300, 10, 60, 60);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        popover = new Popover(control);
        popover->onClose = [this] { ++closes; };
    }

    void open()
    {
        auto* content = new QWidget;
        content->setFixedSize(132, 107);
        content->setFocusPolicy(Qt::StrongFocus);
        popover->show(content, QRect(control->mapToGlobal(QPoint(0, 100)), QSize(40, 2)), Edge::right);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover->window()));
    }

    // A real press through the popup's window, as the window system delivers it.
    void pressAt(const QPoint& global)
    {
        QWindow* popup = popover->window()->windowHandle();
        QTest::mousePress(popup, Qt::LeftButton, {}, popup->mapFromGlobal(global));
        // Qt posts the press it hands on.
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    Pressable* control = nullptr;
    Pressable* other = nullptr;
    Popover* popover = nullptr;
    int closes = 0;
};

TEST_F(PopoverTest, ShowsBesideTheAnchorWithTheKeyboardInItsContent)
{
    open();
    EXPECT_TRUE(popover->isOpen());
    // The content inside the bubble's edge, with the arrow on the side that faces the anchor.
    EXPECT_EQ(popover->window()->geometry(), QRect(150, 157, 142, 109));
    EXPECT_TRUE(popover->window()->windowFlags() & Qt::Popup);
    EXPECT_EQ(QApplication::focusWidget(), popover->content());
}

TEST_F(PopoverTest, APressOnTheOpeningControlOnlyClosesIt)
{
    open();
    pressAt(control->mapToGlobal(QPoint(20, 50)));
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(closes, 1);
    // The press is not handed on: the control would open the popover again.
    EXPECT_EQ(control->presses, 0);
}

TEST_F(PopoverTest, APressElsewhereClosesItAndActsThere)
{
    open();
    pressAt(other->mapToGlobal(QPoint(30, 30)));
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(other->presses, 1);
    EXPECT_EQ(control->presses, 0);
}

TEST_F(PopoverTest, AQuickClickElsewhereActivatesThatWindowAndClicksThere)
{
    QWidget elsewhere;
    elsewhere.setGeometry(600, 100, 200, 100);
    auto* button = new QPushButton(u"Go"_s, &elsewhere);
    button->setGeometry(20, 20, 80, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    open();

    // The press closes the popup; the release comes at once, as from a quick click,
    // before anything posted is handled.
    const QPoint global = button->mapToGlobal(button->rect().center());
    QWindow* popup = popover->window()->windowHandle();
    QTest::mousePress(popup, Qt::LeftButton, {}, popup->mapFromGlobal(global));
    QTest::mouseRelease(
        elsewhere.windowHandle(), Qt::LeftButton, {}, elsewhere.windowHandle()->mapFromGlobal(global));
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
}

TEST_F(PopoverTest, ClosingPressIsTrueOnceForThePressThatClosedIt)
{
    // The control's own rule: a press closes an open popover and says so.
    open();
    const QPointF local(20, 50);
    QMouseEvent press(QEvent::MouseButtonPress, local, control->mapToGlobal(local), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(popover->closingPress(&press));
    EXPECT_FALSE(popover->isOpen());
    EXPECT_FALSE(popover->closingPress(&press));
}

TEST_F(PopoverTest, ClosingPressRemembersThePressThatAlreadyClosedIt)
{
    open();
    // The window system closes the popup first, then the same press reaches the control.
    const QPoint global = control->mapToGlobal(QPoint(20, 50));
    pressAt(global);
    ASSERT_FALSE(popover->isOpen());
    QMouseEvent same(QEvent::MouseButtonPress, QPointF(20, 50), QPointF(global), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    same.setTimestamp(ulong(QTest::lastMouseTimestamp));
    EXPECT_TRUE(popover->closingPress(&same));
    EXPECT_FALSE(popover->closingPress(&same));
}

TEST_F(PopoverTest, AControlThatGoesAwayTakesItsPopoverAlong)
{
    open();
    QPointer<QWidget> popup = popover->window();
    window.reset();
    EXPECT_FALSE(popup && popup->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
}

} // namespace
