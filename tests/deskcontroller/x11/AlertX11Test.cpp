// An alert about the notes folder on a real X server with a window manager:
// it stays above the desk's windows, and the keyboard goes back after it.

#include "FakeDesk.h"

#include "desk/DeskWindowsQt.h"
#include "editor/CardTextView.h"
#include "platform/x11/WindowHints.h"

#include "X11Desktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace pinwick::test {
namespace {

using namespace commands;

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForFinished(10'000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The window manager's stacking order, bottom first.
QList<quint32> stacking()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const char name[] = "_NET_CLIENT_LIST_STACKING";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    QList<quint32> windows;
    if (!atom)
        return windows;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (reply) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            windows.append(ids[i]);
    }
    free(reply);
    free(atom);
    return windows;
}

class AlertX11 : public ::testing::Test, public DeskFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11::isX11());
        ASSERT_TRUE(windowManager.start());
    }
    Openbox windowManager;
};

TEST_F(AlertX11, AnAlertStaysAboveTheDeskAndTheKeysGoBackToTheCard)
{
    putCard("alpha", "# Alpha\n", 0);
    writeArrangement();
    Library::Options options;
    options.files = files;
    DeskServices services = DeskServices::standard();
    controller = std::make_unique<DeskController>(
        std::make_unique<Library>(folder, options), DeskSettings {colors, gridShape, enlargeSize},
        [] { return nullptr; }, std::make_unique<DeskWindowsQt>(), services);
    DeskController& c = *controller;
    const CardID alpha(QStringLiteral("alpha"));
    // The stack in the middle of the screen, where an alert opens.
    c.send(Move {Movable::stack(), Place::free(GridPoint(2.5, 2.0))});
    QWidget* card = c.cardWindow(alpha)->widget();
    QWidget* stack = c.stackWindow().widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stack));

    // Typing into the card.
    CardTextView* editor = card->findChild<CardTextView*>();
    ASSERT_TRUE(editor);
    card->activateWindow();
    editor->setFocus();
    ASSERT_TRUE(settle([&] { return QApplication::focusWidget() == editor; }));
    editor->moveCursor(QTextCursor::End);
    xdotool({"type", "--delay", "20", "xy"});
    ASSERT_TRUE(settle([&] { return editor->toPlainText().endsWith("xy"); }))
        << editor->toPlainText().toStdString();

    // Saves fail; the application comes forward, raises its windows and tries to save.
    writesFail = true;
    c.send(Edit {alpha, editor->note()});
    bool alertOnTop = false;
    QString stackingSeen;
    QTimer::singleShot(0, [&] {
        QWidget* alert = nullptr;
        settle([&] {
            alert = QApplication::activeModalWidget();
            return alert && alert->isVisible();
        });
        if (!alert) {
            stackingSeen = "no alert";
            return;
        }
        (void)QTest::qWaitForWindowExposed(alert);
        // The alert activates the application, which raises the desk again.
        c.raiseGroup();
        settle(
            [&] {
                const QList<quint32> order = stacking();
                quint32 top = 0;
                for (quint32 id : order) {
                    if (id == quint32(alert->winId()) || id == quint32(card->winId())
                        || id == quint32(stack->winId()))
                        top = id;
                }
                alertOnTop = top == quint32(alert->winId());
                return alertOnTop;
            },
            2000);
        for (quint32 id : stacking())
            stackingSeen += QString::number(id) + ' ';
        stackingSeen += "alert " + QString::number(alert->winId());
        xdotool({"key", "--clearmodifiers", "Return"});
    });
    c.becomeActive();
    EXPECT_TRUE(alertOnTop) << stackingSeen.toStdString();
    EXPECT_FALSE(QApplication::activeModalWidget());

    // The next keys land in the card, where they were typed before.
    writesFail = false;
    EXPECT_TRUE(settle([&] { return QApplication::focusWidget() == editor; }))
        << "focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    xdotool({"type", "--delay", "20", "zw"});
    EXPECT_TRUE(settle([&] { return editor->toPlainText().endsWith("xyzw"); }))
        << editor->toPlainText().toStdString();
}

} // namespace
} // namespace pinwick::test
