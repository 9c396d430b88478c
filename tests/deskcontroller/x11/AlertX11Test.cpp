// A notice about the notes folder on a real X server with a window manager: it stays above the desk's
// windows, comes up in the middle of a word and never takes the keyboard while the user types, pauses
// or not; only a click hands it the keyboard, and then its answer gives the keyboard back to the card.

#include "FakeDesk.h"

#include "desk/DeskWindowsQt.h"
#include "editor/CardTextView.h"
#include "platform/x11/WindowHints.h"

#include "X11Desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace pinwick::test {
namespace {

using namespace commands;

// Where the X server sends the keys now: Qt's focus widget changes before the server's focus does.
quint32 keyboardWindow()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    xcb_get_input_focus_reply_t* reply
        = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const quint32 focus = reply ? reply->focus : 0;
    free(reply);
    return focus;
}

bool hasKeyboard(const QWidget* window)
{
    return keyboardWindow() == quint32(window->winId());
}

// The alert about the notes folder that shows now, if any.
QMessageBox* shownAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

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
        putCard("alpha", "# Alpha\n\nbody\n", 0);
        writeArrangement();
        Library::Options options;
        options.files = files;
        controller = std::make_unique<DeskController>(
            std::make_unique<Library>(folder, options), DeskSettings {colors, gridShape, enlargeSize},
            [] { return nullptr; }, std::make_unique<DeskWindowsQt>(), DeskServices::standard());
        // The stack in the middle of the screen, where an alert opens.
        controller->send(Move {Movable::stack(), Place::free(GridPoint(2.5, 2.0))});
        card = controller->cardWindow(alpha)->widget();
        stack = controller->stackWindow().widget();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stack));

        // The card has the keyboard, as the server sees it, and typing goes to its end.
        editor = card->findChild<CardTextView*>();
        ASSERT_TRUE(editor);
        card->activateWindow();
        editor->setFocus();
        ASSERT_TRUE(
            settle([&] { return QApplication::focusWidget() == editor && hasKeyboard(card); }, 10'000));
        editor->moveCursor(QTextCursor::End);
    }

    bool typed(const QString& text) { return editor->toPlainText().endsWith(text); }
    QString onDisk() const { return QString::fromUtf8(fileBytes(folder + "/alpha.md")); }

    Openbox windowManager;
    const CardID alpha {QStringLiteral("alpha")};
    QWidget* card = nullptr;
    QWidget* stack = nullptr;
    CardTextView* editor = nullptr;
};

// Types with xdotool while watching, at every turn, where the X server sends the keys and what the
// card holds: a notice that takes the keyboard for a moment, or a letter that goes astray and comes
// back later, fails it even when the end looks right.
struct Watched {
    bool keyboardLeft = false;
    QString notGrowing;
};

Watched typeWatching(QWidget* card, CardTextView* editor, const QString& script)
{
    Watched seen;
    QProcess typing;
    typing.start(QStringLiteral("sh"), {"-c", script});
    EXPECT_TRUE(typing.waitForStarted(10'000));
    QString before = editor->toPlainText();
    const QString start = before;
    settle(
        [&] {
            if (!hasKeyboard(card))
                seen.keyboardLeft = true;
            const QString now = editor->toPlainText();
            if (seen.notGrowing.isEmpty() && now.size() < before.size())
                seen.notGrowing = before + QStringLiteral(" -> ") + now;
            before = now;
            return typing.state() == QProcess::NotRunning;
        },
        60'000);
    EXPECT_EQ(typing.exitCode(), 0);
    return seen;
}

TEST_F(AlertX11, LettersTypedAsASaveAlertComesUpStayInTheCardAndItsFile)
{
    DeskController& c = *controller;
    writesFail = true;
    const QString text = QStringLiteral("hello world, typed on and on");
    QProcess typing;
    typing.start(QStringLiteral("xdotool"), {"type", "--delay", "70", text});
    ASSERT_TRUE(typing.waitForStarted(10'000));
    // A few letters in, a save fails and its notice comes up.
    ASSERT_TRUE(settle([&] { return editor->toPlainText().contains("hel"); }, 20'000));
    c.saveNow(false);
    QMessageBox* alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Pinwick can't save your notes");
    // While the keys come the card keeps the keyboard, at every look.
    bool keyboardLeft = false;
    EXPECT_TRUE(settle(
        [&] {
            keyboardLeft = keyboardLeft || !hasKeyboard(card);
            return typing.state() == QProcess::NotRunning;
        },
        60'000));
    EXPECT_FALSE(keyboardLeft) << "the notice took the keyboard while keys were pressed";
    EXPECT_TRUE(settle([&] { return typed(text); })) << editor->toPlainText().toStdString();

    // The user pauses, then types on with an arrow first: still nothing reaches the notice.
    const Watched later
        = typeWatching(card, editor, "sleep 2.5; xdotool key Left; xdotool type --delay 60 xyz");
    EXPECT_FALSE(later.keyboardLeft) << "the notice took the keyboard after a pause";
    EXPECT_TRUE(later.notGrowing.isEmpty()) << later.notGrowing.toStdString();
    const QString expected = text.left(text.size() - 1) + "xyz" + text.right(1);
    EXPECT_TRUE(settle([&] { return typed(expected); })) << editor->toPlainText().toStdString();
    EXPECT_EQ(shownAlert(), alert) << "a key answered the notice";

    // Saves work again: the next one writes every letter and the notice goes by itself.
    writesFail = false;
    EXPECT_TRUE(settle([&] { return !shownAlert(); }, 20'000));
    EXPECT_TRUE(onDisk().contains(expected)) << onDisk().toStdString();
    xdotool({"type", "--delay", "20", "!"});
    const QString after = text.left(text.size() - 1) + "xyz!" + text.right(1);
    EXPECT_TRUE(settle([&] { return typed(after); })) << editor->toPlainText().toStdString();
}

TEST_F(AlertX11, ANoticeStaysAboveTheDeskAndTakesTheKeyboardOnlyWhenClicked)
{
    DeskController& c = *controller;
    xdotool({"type", "--delay", "20", "xy"});
    ASSERT_TRUE(settle([&] { return typed("xy"); })) << editor->toPlainText().toStdString();

    // Saves fail; the application comes forward, raises its windows and tries to save.
    writesFail = true;
    c.send(Edit {alpha, editor->note()});
    c.becomeActive();
    QMessageBox* alert = shownAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    c.raiseGroup();
    const auto onTop = [&] {
        quint32 top = 0;
        for (quint32 id : stacking()) {
            if (id == quint32(alert->winId()) || id == quint32(card->winId())
                || id == quint32(stack->winId()))
                top = id;
        }
        return top == quint32(alert->winId());
    };
    EXPECT_TRUE(settle(onTop, 5000)) << "the notice lies under the desk";

    // Typing with pauses, Return and Space included, stays in the card.
    const Watched seen = typeWatching(
        card, editor, "sleep 2.5; xdotool type --delay 40 'zw '; xdotool key Return; xdotool type v");
    EXPECT_FALSE(seen.keyboardLeft);
    EXPECT_TRUE(settle([&] { return typed("xyzw \nv"); }, 10'000)) << editor->toPlainText().toStdString();
    EXPECT_EQ(shownAlert(), alert);

    // A click on its text hands it the keyboard; Return then answers it, and the next keys go to the card.
    const QPoint at = alert->mapToGlobal(QPoint(alert->width() / 2, 12));
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    EXPECT_TRUE(settle([&] { return hasKeyboard(alert); }, 10'000)) << "a click left it without the keyboard";
    xdotool({"key", "Return"});
    EXPECT_TRUE(settle([&] { return !shownAlert(); }));
    EXPECT_TRUE(settle([&] { return hasKeyboard(card); }, 10'000))
        << "the keyboard is on " << keyboardWindow() << ", the card is " << card->winId() << ", the stack "
        << stack->winId();
    xdotool({"type", "--delay", "20", "u"});
    EXPECT_TRUE(settle([&] { return typed("vu"); })) << editor->toPlainText().toStdString();

    writesFail = false;
    c.saveNow(false);
    EXPECT_TRUE(onDisk().contains("xyzw")) << onDisk().toStdString();
}

} // namespace
} // namespace pinwick::test
