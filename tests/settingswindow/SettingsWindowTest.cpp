/*
 * Drives the whole settings window with real key presses and clicks, and checks what its panes
 * show, what reaches the store and what is announced. Each test opens a window on the in-memory
 * fixture, usually through open(), which waits until it is active so that press() finds a focus
 * widget. Changes go from a control through its pane to the fixture's settings objects and on to
 * the store. Work put off for later waits in the fixture until the test runs it. The clipboard and
 * the text size are shared by the process, so tests set them before relying on them.
 */
#include "SettingsFixture.h"

#include "app/SettingsMCPPane.h"
#include "app/SettingsPanes.h"
#include "app/SettingsShortcutPane.h"
#include "app/StatusLine.h"
#include "handoff/Instruction.h"
#include "ink/OverlayScroller.h"
#include "look/SettingsButton.h"
#include "look/SettingsEditorWell.h"
#include "look/SettingsSidebar.h"
#include "look/SettingsText.h"
#include "settings/Preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHoverEvent>
#include <QListView>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleOptionSlider>
#include <QTest>

using namespace Qt::StringLiterals;

namespace pinwick::test {
namespace {

// X keycodes of the usual keyboard.
constexpr quint32 xEscape = 9, xQ = 24, xK = 45, xP = 33;

// A key press as the X server delivers it: through the shortcut map first, then to the
// focus widget with its X keycode and state.
void press(Qt::Key key, Qt::KeyboardModifiers mods, quint32 keyCode = 0, quint32 xState = 0,
    const QString& text = QString())
{
    // Keys go wherever the focus is, so a test sets the focus first. The function has to stay
    // void, because ASSERT_NE returns from it.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // Offers the key to the shortcuts. True means that one of them used it up, and the widget must
    // then see nothing. A focus widget that claims the key for itself, as the recorder does while
    // recording, keeps the shortcuts out of it.
    if (qt_sendShortcutOverrideEvent(focus, 0, key, mods, text))
        return;
    // The X keycode travels as the native scan code and the X state as the native modifiers, apart
    // from Qt's own key and flags.
    QKeyEvent event(QEvent::KeyPress, key, mods, keyCode, 0, xState, text);
    QApplication::sendEvent(focus, &event);
    QKeyEvent release(QEvent::KeyRelease, key, mods, keyCode, 0, xState, text);
    // Goes to the widget that got the press, even if the press has moved the focus, as Tab does.
    QApplication::sendEvent(focus, &release);
}

// The instruction's limit counts UTF-8 bytes, while QString::size() counts UTF-16 units: "é" is
// one unit but two bytes.
qsizetype utf8Bytes(const QString& text)
{
    return text.toUtf8().size();
}

class SettingsWindowTest : public ::testing::Test {
protected:
    // May be called again in the same test: the old window is then replaced, and pointers to its
    // panes are no longer valid.
    void open(std::optional<int> maxContentHeight = 640)
    {
        window = std::make_unique<SettingsWindow>(fixture.collaborators(maxContentHeight));
        window->showSettings();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ShortcutPane* shortcutPane() const
    {
        // pane() hands out a general type, so this cast relies on the section really being built
        // with this pane. The same goes for the casts in the tests.
        return static_cast<ShortcutPane*>(window->pane(SettingsSection::shortcut));
    }
    MCPPane* mcpPane() const { return static_cast<MCPPane*>(window->pane(SettingsSection::mcp)); }
    // Tells a missing key from a stored one. Asking the value itself would not do, since a missing
    // switch and one stored as false both read as false.
    std::optional<QJsonValue> stored(const QString& key) const
    {
        const QJsonValue value = fixture.store->value(key);
        return value.isUndefined() ? std::nullopt : std::optional<QJsonValue>(value);
    }

    // Declared before the window so that it is destroyed after it: the window still uses these
    // objects while it goes away.
    SettingsFixture fixture;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsWindowTest, CtrlWClosesEvenWhileTypingAndCtrlShiftWDoesNot)
{
    open();
    // One more modifier makes it another combination, so neither Shift nor Alt added to Ctrl+W may
    // close the window.
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window->isVisible());
    press(Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(window->isVisible());
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());

    window->showSettings();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->select(SettingsSection::mcp);
    // The editor takes typed keys for itself, so this shows that Ctrl+W still gets past it.
    mcpPane()->editor()->setFocus();
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SettingsWindowTest, ReopensOnTheShortcutSectionAfterClosingOnAnother)
{
    open();
    // Sidebar rows are numbered like the sections, so a section's value serves as its row.
    window->sidebar()->selectRow(int(SettingsSection::updates));
    EXPECT_EQ(window->selected(), SettingsSection::updates);
    EXPECT_TRUE(window->pane(SettingsSection::updates)->isVisible());
    window->close();
    window->showSettings();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(window->selected(), SettingsSection::shortcut);
    EXPECT_TRUE(window->pane(SettingsSection::shortcut)->isVisible());
    EXPECT_FALSE(window->pane(SettingsSection::updates)->isVisible());
    // The shown pane and the sidebar's mark are separate states. Both have to be back on the first
    // section, or the list would point at a pane that is not shown.
    const QModelIndexList rows = window->sidebar()->table()->selectionModel()->selectedIndexes();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().row(), int(SettingsSection::shortcut));
    EXPECT_EQ(QApplication::focusWidget(), window->sidebar()->table());
}

TEST_F(SettingsWindowTest, SelectingARowTheOwnerSetIsNotReportedBack)
{
    open();
    QList<int> reported;
    auto& sidebar = *window->sidebar();
    // The window's own handler is wrapped, not replaced: without the call to it the pane would not
    // change, and the last check would fail.
    const auto original = sidebar.onSelect;
    sidebar.onSelect = [&](int row) {
        reported << row;
        original(row);
    };
    // This row is already selected, so nothing is reported. The next call changes the row and is
    // reported once, and its repeat is silent again.
    sidebar.selectRow(int(SettingsSection::shortcut));
    sidebar.selectRow(int(SettingsSection::size));
    sidebar.selectRow(int(SettingsSection::size));
    // The arrow key acts on the sidebar, which has the focus after opening, and moves from size to
    // the next row, mcp. A row changed from the keyboard is reported like any other.
    press(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(reported, (QList<int> {int(SettingsSection::size), int(SettingsSection::mcp)}));
    EXPECT_EQ(window->selected(), SettingsSection::mcp);
}

TEST_F(SettingsWindowTest, TheSidebarAlwaysKeepsOneRowSelected)
{
    open();
    QListView* table = window->sidebar()->table();
    const auto selectedRows = [&] {
        QList<int> rows;
        for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
            rows << index.row();
        return rows;
    };
    // A row's place is asked from the view, in viewport coordinates, which is also where the
    // clicks are sent.
    const QPoint size = table->visualRect(table->model()->index(int(SettingsSection::size), 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, size);
    EXPECT_EQ(selectedRows(), QList<int> {int(SettingsSection::size)});
    // Ctrl+click on the selected row, and Ctrl+Space, would unselect it in a plain list.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, size);
    EXPECT_EQ(selectedRows(), QList<int> {int(SettingsSection::size)});
    // The list still has the focus from the clicks, so this key reaches the selected row itself.
    press(Qt::Key_Space, Qt::ControlModifier, 65, 4, u" "_s);
    EXPECT_EQ(selectedRows(), QList<int> {int(SettingsSection::size)});
    EXPECT_EQ(window->selected(), SettingsSection::size);
}

TEST_F(SettingsWindowTest, ARowsHoverLookGoesWithTheWindow)
{
    open();
    QListView* table = window->sidebar()->table();
    const QRect row = table->visualRect(table->model()->index(int(SettingsSection::mcp), 0));
    // The row as it looks at rest, kept as a picture because the hover look can be seen only in
    // what is painted.
    const QImage plain = table->viewport()->grab(row).toImage();
    // The hover is sent as an event, so the real pointer need not move. Its old position lies
    // outside the view, as if the pointer had just come in.
    QHoverEvent over(QEvent::HoverMove, QPointF(row.center()),
        QPointF(table->viewport()->mapToGlobal(row.center())), QPointF(-1, -1));
    QApplication::sendEvent(table->viewport(), &over);
    // Without a visible difference here, the comparison after reopening would pass even if the
    // hover look had never been drawn.
    ASSERT_NE(table->viewport()->grab(row).toImage(), plain) << "the row looks hovered";
    window->close();
    window->showSettings();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(table->viewport()->grab(row).toImage(), plain);
}

TEST_F(SettingsWindowTest, AClickOnTheCanvasLeavesTheFocusOnItsControl)
{
    open();
    ShortcutField* recorder = shortcutPane()->recorder();
    recorder->setFocus(Qt::TabFocusReason);
    QWidget* canvas = window->host()->viewport();
    // Close to the bottom edge of the pane area, away from the recorder.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() / 2, canvas->height() - 8));
    EXPECT_EQ(QApplication::focusWidget(), recorder);
    // Space starts a recording only if the keyboard still reaches the recorder, so this checks
    // more than the focus pointer.
    press(Qt::Key_Space, Qt::NoModifier, 65, 0, u" "_s);
    EXPECT_TRUE(recorder->recording());
}

TEST_F(SettingsWindowTest, TabRunsFromTheSidebarThroughTheShownPaneAndBack)
{
    open();
    window->select(SettingsSection::size);
    auto* size = static_cast<SizePane*>(window->pane(SettingsSection::size));
    // The sidebar stands at both ends, because Tab is expected to come round to it again after the
    // pane's last control.
    QList<QWidget*> expected {window->sidebar()->table()};
    for (SettingsButton* button : size->sizes() + size->shapes())
        expected << button;
    expected << window->sidebar()->table();

    QList<QWidget*> forward {QApplication::focusWidget()};
    // The list already holds the starting widget, so reaching n entries takes n - 1 presses.
    for (int i = 0; i < expected.size() - 1; ++i) {
        press(Qt::Key_Tab, Qt::NoModifier);
        forward << QApplication::focusWidget();
    }
    EXPECT_EQ(forward, expected);

    // One step back from the sidebar leads to the last shape button, so the circle also closes in
    // the other direction.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), size->shapes().last());

    // Disabled controls are passed over: on the shortcut pane Use Default is off at the default.
    window->select(SettingsSection::shortcut);
    // The sidebar is given the focus explicitly, so the count of Tab presses starts from a known
    // place.
    window->sidebar()->table()->setFocus();
    press(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), shortcutPane()->recorder());
    press(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), window->sidebar()->table());
}

// fittedHeight() uses the fixed bound if there is one, and otherwise the screen's height less the
// frame and a margin of 24; the result is then capped at 640. With a screen of 982 and a frame of
// 28 there would be room for 930, so the cap decides. With 600 only 548 is left.
TEST(SettingsWindowFit, TakesTheScreensRoomLessTheFrameAndAMargin)
{
    struct Case {
        std::optional<int> maxContentHeight;
        std::optional<int> available;
        int frameExtra;
        int expected;
    };
    const Case cases[] = {
        {std::nullopt, 982, 28, 640}, // room enough
        {std::nullopt, 600, 28, 548}, // a low screen: 600 - 28 - 24
        {std::nullopt, 664, 0, 640}, // exactly enough
        {std::nullopt, std::nullopt, 28, 640}, // no screen at all
        {300, 982, 28, 300}, // a fixed bound wins over the screen
        {900, 600, 28, 640}, // but never taller than the window
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsWindow::fittedHeight(c.maxContentHeight, c.available, c.frameExtra), c.expected)
            << c.available.value_or(-1);
    }
}

TEST_F(SettingsWindowTest, ALowWindowKeepsItsTopEdgeAndScrollsItsPanes)
{
    open(std::nullopt);
    const int available = window->screen()->availableGeometry().height();
    // The expected value takes off the margin of 24 and no frame height: a screen of 600 would
    // give 576.
    EXPECT_EQ(window->height(), std::min(640, available - 24));

    SettingsWindow low(fixture.collaborators(300));
    // Placed before it is shown, so that fitting the height on show could move it. The top must
    // still be at 70 afterwards.
    low.move(40, 70);
    low.show();
    EXPECT_EQ(low.size(), QSize(SettingsWindow::contentWidth, 300));
    EXPECT_EQ(low.pos().y(), 70);
    // A long pane scrolls, and starts at its top whenever it shows.
    low.select(SettingsSection::mcp);
    // At a height of 300 the pane does not fit, so there is something to scroll. At 0 the next
    // step could not move, and the last check would prove nothing.
    EXPECT_GT(low.host()->verticalScrollBar()->maximum(), 0);
    low.host()->verticalScrollBar()->setValue(100);
    low.select(SettingsSection::colors);
    // One host shows all sections, so its scroll position would carry over if choosing a section
    // did not set it back to the top.
    low.select(SettingsSection::mcp);
    EXPECT_EQ(low.host()->verticalScrollBar()->value(), 0);
}

// The window gives its style to every control placed in it, but a slim scroll bar keeps its own:
// 6 points wide with no arrows, in the pane host and in the instruction well alike.
TEST_F(SettingsWindowTest, TheScrollBarsStaySlimOnceTheWindowShows)
{
    SettingsWindow low(fixture.collaborators(300));
    low.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&low));
    low.select(SettingsSection::mcp);
    // Lets pending layout and style changes happen first, since a style handed down late is just
    // what could spoil the bars.
    QApplication::processEvents();
    // The slim bar laid over an area, told from the area's own bars (which stay off).
    const auto slimBarOf = [](const QWidget* area) -> QScrollBar* {
        // Looks at direct children alone: the area's own bars sit deeper, inside containers that
        // Qt makes for them.
        for (QScrollBar* bar : area->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
            if (dynamic_cast<OverlayScroller*>(bar))
                return bar;
        return nullptr;
    };
    QScrollBar* host = slimBarOf(low.host());
    QScrollBar* well = slimBarOf(static_cast<MCPPane*>(low.pane(SettingsSection::mcp))->editor());
    for (QScrollBar* bar : {host, well}) {
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar), 6);
        // A made-up bar, 6 wide and 200 long with room to scroll, so that the style is asked about
        // a state in which a normal bar would have arrows. An empty rectangle for the arrow means
        // that there is none.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.maximum = 100;
        option.pageStep = 10;
        option.rect = QRect(0, 0, 6, 200);
        EXPECT_TRUE(bar->style()
                        ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar)
                        .isEmpty());
    }
    // The long pane scrolls by it: it wakes, and the host's own bar stays off.
    low.host()->verticalScrollBar()->setValue(40);
    EXPECT_TRUE(host->isVisible());
    EXPECT_FALSE(low.host()->verticalScrollBar()->isVisible());
}

TEST_F(SettingsWindowTest, RecordingTakesTheApplicationsOwnShortcuts)
{
    open();
    int quits = 0;
    // A local object with the window as its parent. It goes out of scope before the fixture
    // deletes the window, so it is not deleted twice.
    QShortcut quit(QKeySequence(Qt::CTRL | Qt::Key_Q), window.get());
    // Application-wide, the kind that would fire wherever the focus is, so the recorder has to
    // hold it off by itself.
    quit.setContext(Qt::ApplicationShortcut);
    QObject::connect(&quit, &QShortcut::activated, [&] { ++quits; });
    // Not recording: the application's shortcut works.
    press(Qt::Key_Q, Qt::ControlModifier, xQ);
    // Shows that the shortcut works at all; without it, the unchanged count during recording would
    // say nothing.
    ASSERT_EQ(quits, 1);

    ShortcutField* recorder = shortcutPane()->recorder();
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->recording());
    // While recording, the grab on the present shortcut is let go, so pressing those keys reaches
    // the recorder instead of running the action.
    EXPECT_FALSE(fixture.backend->holds(Shortcut::defaultShortcut())) << "released while recording";
    EXPECT_EQ(recorder->text(), QStringLiteral("Type shortcut…"));
    EXPECT_EQ(
        fixture.announced.last(), QStringLiteral("Recording. Press the new keys, or Escape to cancel."));

    // Ctrl+Q reaches the recorder, not the application; alone it can't be the shortcut.
    press(Qt::Key_Q, Qt::ControlModifier, xQ);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(shortcutPane()->status()->status());
    // The key is called "Key 24" because no key text source is installed here. The wording is the
    // same general rule that Shortcut::refusal() gives.
    EXPECT_EQ(shortcutPane()->status()->status()->text,
        QStringLiteral(
            "Ctrl+Key 24 can't be the shortcut. Use Alt with a key, or Ctrl or Super with at least one "
            "other modifier key."));
    // Tab is a key like any other while recording.
    press(Qt::Key_Tab, Qt::NoModifier, 23);
    // An ordinary Tab would have moved on to the next control. Here it is one more refused key,
    // and the recording goes on.
    EXPECT_EQ(QApplication::focusWidget(), recorder);
    ASSERT_TRUE(recorder->recording());

    // The first legal combination ends the recording, and the four places checked next must agree:
    // the HotKey, the backend, the store and the pane.
    press(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, xQ);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(recorder->recording());
    const Shortcut recorded {xQ, Shortcut::control | Shortcut::option};
    EXPECT_EQ(fixture.hotKey.shortcut(), recorded);
    EXPECT_TRUE(fixture.backend->holds(recorded));
    EXPECT_FALSE(fixture.backend->holds(Shortcut::defaultShortcut()));
    // Read through new Preferences over the same store, so this sees what was written and not a
    // value the window still has in memory.
    EXPECT_EQ(Preferences(fixture.store).shortcut(), recorded);
    EXPECT_FALSE(shortcutPane()->status()->status());
    EXPECT_TRUE(shortcutPane()->useDefault()->isEnabled());

    // Use Default goes back.
    QTest::mouseClick(shortcutPane()->useDefault(), Qt::LeftButton);
    EXPECT_EQ(fixture.hotKey.shortcut(), Shortcut::defaultShortcut());
    // At the default there is nothing to go back to, so the button is off again, just as when the
    // window first opened.
    EXPECT_FALSE(shortcutPane()->useDefault()->isEnabled());
}

TEST_F(SettingsWindowTest, EscapeCancelsAndCapsLockEscapeIsRefused)
{
    open();
    ShortcutField* recorder = shortcutPane()->recorder();
    QTest::mouseClick(recorder, Qt::LeftButton);
    // Qt's modifier flags have no Caps Lock, so the recorder can tell this from a plain Escape
    // only by the X state passed along. It must be refused like other illegal keys and must not
    // cancel.
    press(Qt::Key_Escape, Qt::NoModifier, xEscape, ShortcutField::capsLockBit);
    ASSERT_TRUE(recorder->recording());
    ASSERT_TRUE(shortcutPane()->status()->status());
    EXPECT_EQ(shortcutPane()->status()->status()->kind, SettingsStatus::Kind::error);

    press(Qt::Key_Escape, Qt::NoModifier, xEscape);
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(fixture.hotKey.shortcut(), Shortcut::defaultShortcut());
    EXPECT_TRUE(fixture.backend->holds(Shortcut::defaultShortcut())) << "taken again after recording";
    EXPECT_EQ(recorder->text(), Shortcut::defaultShortcut().display());
    // A cancelled recording leaves no trace: the store still has no entry, so the default stays a
    // default and does not become a choice.
    EXPECT_FALSE(stored(DefaultsKey::shortcut));

    // A new recording clears the old refusal; a click elsewhere cancels it and still acts.
    QTest::mouseClick(recorder, Qt::LeftButton);
    EXPECT_FALSE(shortcutPane()->status()->status());
    // One click has to do two things: end the recording and select row 1, the colors section.
    QTest::mouseClick(window->sidebar()->table()->viewport(), Qt::LeftButton, {},
        window->sidebar()->table()->visualRect(window->sidebar()->table()->model()->index(1, 0)).center());
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(window->selected(), SettingsSection::colors);
    // Ending the recording by a click takes the old shortcut back just as Escape does.
    EXPECT_TRUE(fixture.backend->holds(Shortcut::defaultShortcut()));
}

TEST_F(SettingsWindowTest, ARefusedShortcutKeepsTheOldOneAndSaysSo)
{
    const Shortcut wanted {xK, Shortcut::control | Shortcut::option};
    // The fake backend now refuses this shortcut as if another client held it. It is perfectly
    // legal, so the failure comes after recording, when it is claimed.
    fixture.backend->taken << wanted;
    open();
    ShortcutField* recorder = shortcutPane()->recorder();
    QTest::mouseClick(recorder, Qt::LeftButton);
    // Drops the announcement made when recording began, so the list compared at the end holds just
    // the one about the failure.
    fixture.announced.clear();
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, xK);
    // Unlike an illegal key, a taken shortcut ends the recording. By then the default has already
    // been let go, so it has to be claimed again, as the check on the backend shows.
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(fixture.hotKey.shortcut(), Shortcut::defaultShortcut());
    EXPECT_TRUE(fixture.backend->holds(Shortcut::defaultShortcut()));
    EXPECT_FALSE(stored(DefaultsKey::shortcut));
    // Two parts: what went wrong with the wanted shortcut, and which one is in use now. The spoken
    // form adds "Error: " in front.
    const QString expected = QStringLiteral("Ctrl+Alt+Key 45 is already taken. Still using Ctrl+Alt+Key 33.");
    ASSERT_TRUE(shortcutPane()->status()->status());
    EXPECT_EQ(*shortcutPane()->status()->status(), (SettingsStatus {SettingsStatus::Kind::error, expected}));
    EXPECT_EQ(fixture.announced, QStringList {QStringLiteral("Error: ") + expected});
}

TEST_F(SettingsWindowTest, TheInstructionHoldsExactlyTheLimitInBytes)
{
    open();
    window->select(SettingsSection::mcp);
    SettingsEditorWell* editor = mcpPane()->editor();
    editor->setFocus();
    editor->selectAll();
    // "é" is two bytes: the text fills the limit to the byte.
    const QString full = QString(Instruction::byteLimit / 2, QChar(0x00E9));
    QApplication::clipboard()->setText(full);
    // The paste replaces the whole selection, so it has to be judged by the size of the resulting
    // text and not by adding it to the old one.
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), full);
    ASSERT_TRUE(stored(DefaultsKey::aiToolsInstruction));
    EXPECT_EQ(stored(DefaultsKey::aiToolsInstruction)->toString(), full);
    EXPECT_FALSE(editor->showsError());

    // One byte more, typed or pasted, is refused whole.
    press(Qt::Key_X, Qt::NoModifier, 53, 0, QStringLiteral("x"));
    QApplication::clipboard()->setText(QStringLiteral("x"));
    press(Qt::Key_V, Qt::ControlModifier);
    // Refused whole: neither the editor nor the store has taken part of the change, so the two
    // still agree.
    EXPECT_EQ(editor->text(), full);
    EXPECT_EQ(stored(DefaultsKey::aiToolsInstruction)->toString(), full);
    EXPECT_TRUE(editor->showsError());
    ASSERT_TRUE(mcpPane()->instructionStatus()->status());
    EXPECT_EQ(mcpPane()->instructionStatus()->status()->text,
        QStringLiteral("That change would pass the 100 KB limit, so Pinwick did not make it."));

    // Replacing a two-byte character by one byte fits, and clears the error.
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    // Selects the last "é" so that the next key replaces it. The text then goes from the limit to
    // limit - 2 + 1 bytes.
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    press(Qt::Key_X, Qt::NoModifier, 53, 0, QStringLiteral("x"));
    EXPECT_EQ(utf8Bytes(editor->text()), Instruction::byteLimit - 1);
    EXPECT_FALSE(editor->showsError());
    EXPECT_FALSE(mcpPane()->instructionStatus()->status());
}

TEST_F(SettingsWindowTest, TypingTheBuiltInTextBackRemovesTheStoredInstruction)
{
    open();
    window->select(SettingsSection::mcp);
    SettingsEditorWell* editor = mcpPane()->editor();
    // With nothing stored the editor shows the built-in text, and there is nothing to reset.
    EXPECT_EQ(editor->text(), Instruction::builtIn());
    EXPECT_FALSE(mcpPane()->reset()->isEnabled());
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    press(Qt::Key_X, Qt::NoModifier, 53, 0, QStringLiteral("x"));
    // Each change is stored as it is made; there is no separate step to save.
    ASSERT_TRUE(stored(DefaultsKey::aiToolsInstruction));
    EXPECT_EQ(
        stored(DefaultsKey::aiToolsInstruction)->toString(), Instruction::builtIn() + QStringLiteral("x"));
    EXPECT_TRUE(mcpPane()->reset()->isEnabled());

    press(Qt::Key_Backspace, Qt::NoModifier, 22);
    // The store keeps an instruction only while it differs from the built-in one, so typing the
    // original back must remove the entry and not store a copy. A copy would stay as it is if the
    // built-in text later changed.
    EXPECT_FALSE(stored(DefaultsKey::aiToolsInstruction));
    EXPECT_FALSE(mcpPane()->reset()->isEnabled());
    EXPECT_EQ(fixture.aiTools.value.instruction, Instruction {});
}

TEST_F(SettingsWindowTest, ResetToDefaultIsOneStepOfTheEditorsUndo)
{
    // Edited and saved before open(), so the pane finds an existing instruction when it is built.
    fixture.aiTools.value.instruction.edit(QStringLiteral("Be brief."));
    fixture.aiTools.save();
    open();
    window->select(SettingsSection::mcp);
    SettingsEditorWell* editor = mcpPane()->editor();
    EXPECT_EQ(editor->text(), QStringLiteral("Be brief."));
    QTest::mouseClick(mcpPane()->reset(), Qt::LeftButton);
    EXPECT_EQ(editor->text(), Instruction::builtIn());
    EXPECT_FALSE(stored(DefaultsKey::aiToolsInstruction));
    // One undo brings back the whole earlier text. The store has to follow too, so an undo must be
    // treated as a change like any other and not just alter what is shown.
    editor->undo();
    EXPECT_EQ(editor->text(), QStringLiteral("Be brief."));
    EXPECT_EQ(stored(DefaultsKey::aiToolsInstruction)->toString(), QStringLiteral("Be brief."));
}

TEST_F(SettingsWindowTest, OnlyTheLastCopiedToolSaysCopiedUntilItsOwnTimeIsUp)
{
    open();
    window->select(SettingsSection::mcp);
    MCPPane* pane = mcpPane();
    // The size before the label changes, to be compared once the button has been through "Copied"
    // and back to its name.
    const QSize width = pane->connectButton(AITool::codex)->size();
    QTest::mouseClick(pane->connectButton(AITool::codex), Qt::LeftButton);
    QTest::mouseClick(pane->connectButton(AITool::claudeDesktop), Qt::LeftButton);
    EXPECT_EQ(fixture.copied,
        (QStringList {AITools::setup(AITool::codex, fixture.command),
            AITools::setup(AITool::claudeDesktop, fixture.command)}));
    // Copying for the second tool gives the first button its name back at once, without waiting
    // for its time to run out.
    EXPECT_EQ(pane->connectButton(AITool::codex)->text(), QStringLiteral("Codex"));
    EXPECT_EQ(pane->connectButton(AITool::claudeDesktop)->text(), QStringLiteral("Copied"));
    EXPECT_EQ(pane->connectButton(AITool::claudeDesktop)->symbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(pane->connectButton(AITool::codex)->size(), width) << "keeps its width";
    ASSERT_TRUE(pane->connectStatus()->status());
    EXPECT_TRUE(
        pane->connectStatus()->status()->text.startsWith(QStringLiteral("Copied for Claude Desktop.")));

    // Each copy has scheduled its own end. The test depends on both being there, as it runs them
    // by position.
    ASSERT_EQ(fixture.scheduled.size(), 2);
    // The first timer belongs to a copy that has been overtaken. It must notice this and do
    // nothing, or "Copied" would vanish early from the second button.
    fixture.scheduled[0](); // Codex's time is up: Claude Desktop stays
    EXPECT_EQ(pane->connectButton(AITool::claudeDesktop)->text(), QStringLiteral("Copied"));
    fixture.scheduled[1]();
    EXPECT_EQ(pane->connectButton(AITool::claudeDesktop)->text(), QStringLiteral("Claude Desktop"));
    EXPECT_FALSE(pane->connectStatus()->status());
    // Clearing the status leaves the line visible here, because unlike a line without a resting
    // text it has something to fall back on.
    EXPECT_FALSE(pane->connectStatus()->isHidden()) << "the resting text shows";
}

TEST_F(SettingsWindowTest, AIToolsSwitchAndLandingAreStoredAtOnce)
{
    open();
    window->select(SettingsSection::mcp);
    MCPPane* pane = mcpPane();
    // Chosen while the tools are still allowed: once they are switched off below, this button can
    // no longer be clicked.
    QTest::mouseClick(pane->landing().last(), Qt::LeftButton);
    EXPECT_EQ(fixture.aiTools.value.landing, Landing::bottom);
    EXPECT_EQ(stored(DefaultsKey::aiToolsLanding)->toString(), QStringLiteral("bottom"));
    QTest::mouseClick(pane->allow(), Qt::LeftButton);
    EXPECT_FALSE(fixture.aiTools.value.enabled);
    // stored() tells a missing entry from false, so this reads a switch that was really written as
    // off.
    EXPECT_EQ(stored(DefaultsKey::aiToolsEnabled)->toBool(), false);
    // Turned off, the landing keeps showing the stored choice but can't be changed.
    EXPECT_FALSE(pane->landing().last()->isEnabled());
    EXPECT_TRUE(pane->landing().last()->isChecked());
}

TEST_F(SettingsWindowTest, FromATemporaryPlaceNoSetupIsOffered)
{
    // Replaced before open(), because the window is handed the command when it is built.
    fixture.command
        = HelperCommand::forApp(QStringLiteral("/tmp/.mount_PinwickX1/usr/bin/pinwick"), std::nullopt);
    open();
    MCPPane* pane = mcpPane();
    // No tool is an exception: a setup copied now would name a path under a temporary mount, which
    // is gone once the mount is.
    for (const AITool tool : AITools::allCases)
        EXPECT_FALSE(pane->connectButton(tool)->isEnabled());
    ASSERT_TRUE(pane->connectStatus()->status());
    EXPECT_EQ(pane->connectStatus()->status()->kind, SettingsStatus::Kind::warning);
}

// At the window's resting size the pane shows whole, its last button included, whatever its status
// lines say: the instruction's well gives up some height (it scrolls itself) before the pane must.
TEST_F(SettingsWindowTest, TheAIToolsPaneShowsItsLastButtonAtRest)
{
    const struct {
        const char* name;
        QString app;
        std::optional<AITool> copied;
    } cases[] = {
        {"installed", u"/usr/bin/pinwick"_s, std::nullopt},
        {"from a temporary place", u"/tmp/.mount_PinwickX1/usr/bin/pinwick"_s, std::nullopt},
        {"a setup just copied", u"/usr/bin/pinwick"_s, AITool::claudeDesktop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.command = HelperCommand::forApp(c.app, std::nullopt);
        // Opens a new window for each case, so the pane is fetched again afterwards; the previous
        // one has been deleted.
        open();
        window->select(SettingsSection::mcp);
        MCPPane* pane = mcpPane();
        if (c.copied)
            QTest::mouseClick(pane->connectButton(*c.copied), Qt::LeftButton);
        // Lets the layout settle after the status text has changed, since the positions are read
        // right below.
        QApplication::processEvents();
        const QWidget* viewport = window->host()->viewport();
        // The button's rectangle in the coordinates of the visible area, so that being fully
        // visible is a plain containment test.
        const QRect reset(pane->reset()->mapTo(viewport, QPoint(0, 0)), pane->reset()->size());
        EXPECT_TRUE(viewport->rect().contains(reset))
            << reset.bottom() << " below " << viewport->rect().bottom();
        // A maximum of 0 means that there is nothing to scroll: the whole pane fits, not just its
        // last button.
        EXPECT_EQ(window->host()->verticalScrollBar()->maximum(), 0);
        // The well keeps room for a few lines, and no text is squeezed.
        EXPECT_GE(pane->editor()->height(), 64);
        // A layout short of room could press labels together without any scroll bar appearing, so
        // each text is checked against its own least height.
        for (const SettingsText* text : pane->findChildren<SettingsText*>())
            EXPECT_GE(text->height(), text->minimumSizeHint().height()) << text->text().toStdString();
    }
}

TEST_F(SettingsWindowTest, TextSizeKeysStepTheSizeAndBeepAtEitherEnd)
{
    open();
    window->select(SettingsSection::size);
    auto* size = static_cast<SizePane*>(window->pane(SettingsSection::size));
    fixture.announced.clear();
    // The fixture starts every test at the standard size, so one step up reaches large, the third
    // of the size buttons.
    press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(TextSizes::current(), TextSize::large);
    EXPECT_TRUE(size->sizes()[2]->isChecked());
    EXPECT_EQ(fixture.announced, QStringList {QStringLiteral("Text size: Large")});
    // The plain "=" key also steps up, without Shift. At the largest size nothing changes and a
    // beep says so.
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(TextSizes::current(), TextSize::large);
    EXPECT_EQ(fixture.beeps, 1);
    // Ctrl+0 returns straight to the standard size, so the two steps down that follow start from
    // there: the first reaches small and the second can only beep, which makes two beeps in all.
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(TextSizes::current(), TextSize::standard);
    press(Qt::Key_Minus, Qt::ControlModifier);
    press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(TextSizes::current(), TextSize::small);
    EXPECT_EQ(fixture.beeps, 2);
    EXPECT_EQ(fixture.store->value(DefaultsKey::textSize).toString(), QStringLiteral("small"));

    // Chosen in the pane, the size is not announced back.
    fixture.announced.clear();
    QTest::mouseClick(size->sizes()[1], Qt::LeftButton);
    EXPECT_EQ(TextSizes::current(), TextSize::standard);
    EXPECT_TRUE(fixture.announced.isEmpty());
    QTest::mouseClick(size->shapes()[1], Qt::LeftButton);
    EXPECT_EQ(fixture.gridShape.value(), GridShape::bigger);
    EXPECT_EQ(fixture.store->value(DefaultsKey::deskGrid).toString(), QStringLiteral("bigger"));
}

TEST_F(SettingsWindowTest, TheWellsEdgeEnclosesItsScrollBar)
{
    open();
    window->select(SettingsSection::mcp);
    SettingsEditorWell* editor = mcpPane()->editor();
    // Forty lines are more than the well can show, so it has something to scroll.
    editor->setPlainText(QString("A line of the instruction\n").repeated(40));
    QApplication::processEvents();
    // The slim bar laid over the text shows while the text scrolls.
    editor->verticalScrollBar()->setValue(1);
    const QScrollBar* bar = editor->findChild<OverlayScroller*>();
    ASSERT_TRUE(bar && bar->isVisible());
    const QRect barRect(bar->mapTo(editor, QPoint(0, 0)), bar->size());
    // The bar has to stay at least 2 points away from each side of the well, which leaves room for
    // the edge to be drawn around it.
    EXPECT_TRUE(editor->rect().adjusted(2, 2, -2, -2).contains(barRect))
        << barRect.x() << "," << barRect.y() << " " << barRect.width() << "x" << barRect.height();
    // The edge shows beside the scroll bar, above and below it.
    const QImage shot = editor->grab().toImage();
    const QColor grey(127, 138, 133);
    // Taken at the outermost column level with the bar's middle; the next two look at the top and
    // bottom rows in line with it.
    EXPECT_EQ(QColor(shot.pixel(editor->width() - 1, barRect.center().y())), grey);
    EXPECT_EQ(QColor(shot.pixel(barRect.center().x(), 0)), grey);
    EXPECT_EQ(QColor(shot.pixel(barRect.center().x(), editor->height() - 1)), grey);
}

TEST_F(SettingsWindowTest, ColorsAndUpdatesShowTheirState)
{
    open();
    auto* colors = static_cast<ColorsPane*>(window->pane(SettingsSection::colors));
    window->select(SettingsSection::colors);
    // The click must reach both the setting in memory and the store.
    QTest::mouseClick(colors->checkbox(), Qt::LeftButton);
    EXPECT_TRUE(fixture.colors.isOn());
    EXPECT_EQ(fixture.store->value(DefaultsKey::cardColors).toBool(), true);

    auto* updates = static_cast<UpdatesPane*>(window->pane(SettingsSection::updates));
    window->select(SettingsSection::updates);
    // Nothing here can check for updates, so the pane offers no check to turn on or start.
    EXPECT_TRUE(updates->findChildren<SettingsButton*>().isEmpty());
    EXPECT_EQ(updates->version()->text(), fixture.updates.build().versionLine());

    // The version line is copied from the keyboard alone.
    QApplication::clipboard()->clear();
    updates->version()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(updates->version()->hasFocus());
    // Select all and then copy: with the focus given as if by Tab, the text has to be reachable
    // without a mouse.
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), fixture.updates.build().versionLine());
}

} // namespace
} // namespace pinwick::test
