// The running desk on a real X server with openbox: clicks and keys as a user
// gives them with xdotool, checked in the desk and in the card files.
#include "FakeDesk.h"

#include "card/ActionButton.h"
#include "card/CardView.h"
#include "card/CardWindow.h"
#include "card/ColorTarget.h"
#include "card/HoverButtons.h"
#include "desk/DeskWindowsQt.h"
#include "editor/CardTextView.h"
#include "platform/Popover.h"
#include "platform/x11/WindowHints.h"
#include "stack/CountBadge.h"
#include "stack/SpreadPickerPopover.h"
#include "stack/SpreadPickerView.h"
#include "stack/StackView.h"
#include "stack/StackWindow.h"

#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    ASSERT_TRUE(process.waitForFinished(10'000)) << arguments.join(u' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

void moveTo(QPoint at)
{
    xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
}

void click(QPoint at)
{
    moveTo(at);
    xdotool({u"click"_s, u"1"_s});
}

QPoint centre(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// What the stack's menu button opens; the application's menu has more items.
QMenu* standInMenu()
{
    auto* menu = new QMenu;
    menu->addAction(u"Manage Cards\u2026"_s);
    menu->addAction(u"Settings"_s);
    menu->addAction(u"Quit"_s);
    return menu;
}

QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

class DeskX11 : public testing::Test, public DeskFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11::isX11());
        ASSERT_TRUE(windowManager.start());
        putCard(u"alpha"_s, u"# Alpha\n\nfirst line\n"_s, 0);
        putCard(u"beta"_s, u"# Beta\n\nsecond line\n"_s, 1);
        putCard(u"gamma"_s, u"# Gamma\n\nstacked\n"_s);
        putCard(u"delta"_s, u"# Delta\n\nstacked too\n"_s);
        writeArrangement();
        colors.setOn(true);
        Library::Options options;
        options.files = files;
        controller = std::make_unique<DeskController>(
            std::make_unique<Library>(folder, options), DeskSettings {colors, gridShape, enlargeSize},
            [] { return standInMenu(); }, std::make_unique<DeskWindowsQt>(), DeskServices::standard());
        controller->send(commands::ShowColors {true});
        for (QWidget* w : {window(alpha), window(beta), static_cast<QWidget*>(stackWindow())})
            ASSERT_TRUE(w && QTest::qWaitForWindowExposed(w));
        // Openbox has taken them all in; what it does to them on the way reaches us before the test goes on.
        for (QWidget* w : {window(alpha), window(beta), static_cast<QWidget*>(stackWindow())})
            ASSERT_TRUE(settle([&] { return managed(w); }));
        drainEvents();
    }

    QWidget* window(const CardID& id) const
    {
        DeskCardWindow* w = controller->cardWindow(id);
        return w ? w->widget() : nullptr;
    }
    CardView* view(const CardID& id) const { return qobject_cast<CardWindow*>(window(id))->cardView(); }
    StackWindow* stackWindow() const
    {
        return qobject_cast<StackWindow*>(controller->stackWindow().widget());
    }
    StackView* stackView() const { return stackWindow()->stackView(); }

    // A point on the text of a card's body.
    QPoint bodyOf(const CardID& id) const
    {
        CardTextView* editor = view(id)->editor();
        return editor->viewport()->mapToGlobal(QPoint(60, 34));
    }
    // The middle of a word of a card's text.
    QPoint wordOf(const CardID& id, const QString& word) const
    {
        CardTextView* editor = view(id)->editor();
        QTextCursor at = editor->document()->find(word);
        at.setPosition(at.selectionStart() + word.size() / 2);
        return editor->viewport()->mapToGlobal(editor->cursorRect(at).center());
    }
    QString selected(const CardID& id) const { return view(id)->editor()->textCursor().selectedText(); }
    // The card that arrived last: out on the desk and not there before.
    std::optional<CardID> newCard(const QList<CardID>& before) const
    {
        for (const PoppedCard& p : controller->desk().popped()) {
            if (!before.contains(p.card.id))
                return p.card.id;
        }
        return std::nullopt;
    }
    QList<CardID> outOnDesk() const
    {
        QList<CardID> ids;
        for (const PoppedCard& p : controller->desk().popped())
            ids.append(p.card.id);
        return ids;
    }
    QString note(const CardID& id) const
    {
        for (const PoppedCard& p : controller->desk().popped()) {
            if (p.card.id == id)
                return p.card.note.markdown();
        }
        return {};
    }
    QString file(const QString& stem) const
    {
        QFile f(folder + u'/' + stem + u".md"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Whether a card file in the notes folder holds the text (a new card's file is named by its title).
    bool aFileHolds(const QString& text) const
    {
        const QStringList names = QDir(folder).entryList({u"*.md"_s}, QDir::Files);
        return std::any_of(names.begin(), names.end(),
            [&](const QString& name) { return file(name.chopped(3)).contains(text); });
    }
    // For a look by eye: the screen, when PINWICK_SCREENSHOTS names a folder.
    static void shoot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("PINWICK_SCREENSHOTS");
        if (!folder.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u"/desk-"_s + name + u".png"_s);
    }
    // The darkest grey on the screen where the card's hover buttons lie: their glyphs are the only
    // dark pixels there on the light paper.
    int hoverButtonsInk(const CardID& id) const
    {
        const HoverButtons* row = view(id)->hoverButtons();
        const QPoint at = row->mapToGlobal(QPoint(0, 0));
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, at.x(), at.y(), row->width(), row->height())
                                .toImage();
        int darkest = 255;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        }
        return darkest;
    }
    // Drawn at full strength, or not at all (a fade leaves greys between).
    bool drawsHoverButtons(const CardID& id) const { return hoverButtonsInk(id) < 150; }
    bool drawsNoHoverButtons(const CardID& id) const { return hoverButtonsInk(id) > 230; }
    void openPicker(const CardID& id)
    {
        ColorTarget* stripe = view(id)->colorTarget();
        click(centre(stripe));
        ASSERT_TRUE(settle([&] { return stripe->isOpen(); }));
        // Shown, it holds the pointer.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stripe->popover()->window()));
        drainEvents();
    }

    const CardID alpha {u"alpha"_s};
    const CardID beta {u"beta"_s};
    test::Openbox windowManager;
};

TEST_F(DeskX11, TheClickThatClosesThePickerTypesIntoTheCardItLandsOn)
{
    click(bodyOf(alpha));
    ASSERT_TRUE(settle([&] { return view(alpha)->editor()->hasFocus() && window(alpha)->isActiveWindow(); }));
    openPicker(alpha);
    shoot(u"picker-open"_s);

    click(bodyOf(beta));
    ASSERT_TRUE(settle([&] { return !view(alpha)->colorTarget()->isOpen(); }));
    EXPECT_TRUE(settle([&] { return window(beta)->isActiveWindow(); }));
    xdotool({u"type"_s, u"xyz"_s});
    EXPECT_TRUE(settle([&] { return note(beta).contains(u"xyz"_s); })) << note(beta).toStdString();
    EXPECT_FALSE(note(alpha).contains(u"xyz"_s)) << note(alpha).toStdString();
    shoot(u"typed-after-picker"_s);
    ASSERT_TRUE(controller->saveNow(false));
    EXPECT_TRUE(file(u"beta"_s).contains(u"xyz"_s)) << file(u"beta"_s).toStdString();
    EXPECT_FALSE(file(u"alpha"_s).contains(u"xyz"_s)) << file(u"alpha"_s).toStdString();
}

// The picker holds the pointer while it is open: the hover buttons still follow it from card to card,
// so the click that closes the picker finds the picture it would find without one.
TEST_F(DeskX11, WhileThePickerIsOpenTheHoverButtonsFollowThePointer)
{
    openPicker(alpha);
    ASSERT_TRUE(settle([&] { return drawsHoverButtons(alpha) && drawsNoHoverButtons(beta); }))
        << hoverButtonsInk(alpha) << ' ' << hoverButtonsInk(beta);

    moveTo(bodyOf(beta));
    EXPECT_TRUE(settle([&] { return drawsHoverButtons(beta) && drawsNoHoverButtons(alpha); }))
        << hoverButtonsInk(alpha) << ' ' << hoverButtonsInk(beta);
    shoot(u"picker-open-pointer-on-beta"_s);
    EXPECT_TRUE(view(alpha)->colorTarget()->isOpen());

    // Off every card, none shows its buttons.
    moveTo(window(beta)->mapToGlobal(QPoint(window(beta)->width() / 2, window(beta)->height() + 120)));
    EXPECT_TRUE(settle([&] { return drawsNoHoverButtons(alpha) && drawsNoHoverButtons(beta); }))
        << hoverButtonsInk(alpha) << ' ' << hoverButtonsInk(beta);
    EXPECT_TRUE(view(alpha)->colorTarget()->isOpen());
}

// The buttons show only while the card itself is under the pointer: leaving it into another of our
// windows that lies over it, or into the corner its shape leaves to the desktop, fades them although
// the pointer is still inside the card's frame. The stack's page holds to the same.
TEST_F(DeskX11, TheHoverButtonsFadeWhenThePointerLeavesTheCardForWhatLiesOverOrBesideIt)
{
    const struct {
        const char* name;
        QWidget* window;
        HoverButtons* buttons;
        // Where the buttons show, in the window.
        QPoint inside;
        // The corner of the window's frame, in the window.
        QPoint corner;
    } cards[] = {
        {"a card", window(alpha), view(alpha)->hoverButtons(),
            bodyOf(alpha) - QPoint(0, 20) - window(alpha)->pos(), QPoint(1, 1)},
        // The page starts below the ribbon: its corner is a lower one.
        {"the stack's page", stackWindow(), stackView()->cardView()->hoverButtons(),
            QPoint(stackWindow()->width() / 2, stackWindow()->height() / 3),
            QPoint(4, stackWindow()->height() - 4)},
    };
    for (const auto& card : cards) {
        ASSERT_TRUE(x11::WindowHints::of(card.window)->isMasked()) << card.name;
        // A plain window of ours over the card's lower half, as settings or the tour's panel may lie.
        QWidget cover(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        cover.setAttribute(Qt::WA_ShowWithoutActivating);
        const QRect frame = card.window->geometry();
        const QPoint coverAt(frame.x() + 20, frame.y() + frame.height() / 2);
        cover.setGeometry(QRect(coverAt, frame.size()));
        cover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
        ASSERT_TRUE(settle([&] { return cover.geometry().topLeft() == coverAt; }));
        ASSERT_TRUE(settle([&] { return stackedAbove(&cover, card.window); })) << card.name;
        drainEvents();

        const struct {
            const char* into;
            QPoint at;
        } leaves[] = {
            {"a window over it", QPoint(frame.center().x(), frame.bottom() - 12)},
            {"the corner its shape leaves out", frame.topLeft() + card.corner},
        };
        for (const auto& leave : leaves) {
            moveTo(frame.topLeft() + card.inside);
            ASSERT_TRUE(settle([&] { return card.buttons->shown(); })) << card.name << ", " << leave.into;
            moveTo(leave.at);
            EXPECT_TRUE(settle([&] { return !card.buttons->shown(); })) << card.name << ", " << leave.into;
            shoot(u"hover-left"_s);
        }
    }
}

TEST_F(DeskX11, TheClickThatClosesThePickerPressesTheButtonItLandsOn)
{
    openPicker(alpha);
    const qsizetype before = controller->desk().popped().size();
    click(centre(stackView()->newButton()));
    EXPECT_TRUE(settle([&] { return controller->desk().popped().size() == before + 1; }))
        << controller->desk().popped().size();
    EXPECT_FALSE(view(alpha)->colorTarget()->isOpen());
}

// A menu lies over the desk as a popover does: the click that closes it acts on what it lands on.
TEST_F(DeskX11, TheClickThatClosesACardsMenuTypesIntoTheCardItLandsOn)
{
    const QPoint word = wordOf(alpha, u"first"_s);
    moveTo(word);
    xdotool({u"click"_s, u"--repeat"_s, u"2"_s, u"1"_s});
    ASSERT_TRUE(settle([&] { return window(alpha)->isActiveWindow() && selected(alpha) == u"first"_s; }))
        << selected(alpha).toStdString();
    xdotool({u"click"_s, u"3"_s});
    ASSERT_TRUE(settle([&] { return openMenu() && openMenu()->isVisible(); }));
    shoot(u"card-menu"_s);

    click(bodyOf(beta));
    ASSERT_TRUE(settle([&] { return !openMenu(); }));
    EXPECT_TRUE(settle([&] { return window(beta)->isActiveWindow(); }));
    xdotool({u"type"_s, u"Z"_s});
    EXPECT_TRUE(settle([&] { return note(beta).contains(u'Z'); })) << note(beta).toStdString();
    EXPECT_TRUE(note(alpha).contains(u"first line"_s)) << note(alpha).toStdString();
    ASSERT_TRUE(controller->saveNow(false));
    EXPECT_TRUE(file(u"beta"_s).contains(u'Z')) << file(u"beta"_s).toStdString();
    EXPECT_EQ(file(u"alpha"_s), u"# Alpha\n\nfirst line\n"_s);
}

TEST_F(DeskX11, TheClickThatClosesTheStacksMenuTypesIntoTheCardItLandsOn)
{
    ActionButton* menuButton = stackView()->menuButton();
    click(centre(menuButton));
    ASSERT_TRUE(settle([&] { return openMenu() && openMenu()->isVisible(); }));
    shoot(u"stack-menu"_s);

    click(bodyOf(alpha));
    ASSERT_TRUE(settle([&] { return !openMenu(); }));
    EXPECT_TRUE(settle([&] { return window(alpha)->isActiveWindow(); }));
    xdotool({u"type"_s, u"qz"_s});
    EXPECT_TRUE(settle([&] { return note(alpha).contains(u"qz"_s); })) << note(alpha).toStdString();
    ASSERT_TRUE(controller->saveNow(false));
    EXPECT_TRUE(file(u"alpha"_s).contains(u"qz"_s)) << file(u"alpha"_s).toStdString();

    // A click on the menu button only closes the menu it opened.
    click(centre(menuButton));
    ASSERT_TRUE(settle([&] { return openMenu() != nullptr; }));
    click(centre(menuButton));
    ASSERT_TRUE(settle([&] { return !openMenu(); }));
    // The click after it opens the menu again: the closing one had ended by then.
    click(centre(menuButton));
    EXPECT_TRUE(settle([&] { return openMenu() != nullptr; }));
    xdotool({u"key"_s, u"Escape"_s});
    EXPECT_TRUE(settle([&] { return !openMenu(); }));
}

// Press and release with no time between them, as a tap or xdotool gives them, on the new-card
// button while a popover is open: every one makes a card, and typing goes into it.
TEST_F(DeskX11, AQuickClickOnTheNewButtonClosesThePopoverAndMakesACardToTypeIn)
{
    SpreadPickerPopover* spreadPicker = stackView()->spreadPicker();
    for (int round = 0; round < 6; ++round) {
        const bool colours = round % 2 == 0;
        if (colours) {
            openPicker(alpha);
        } else {
            click(centre(stackView()->spreadButton()));
            ASSERT_TRUE(settle([&] { return spreadPicker->isShown(); })) << round;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(spreadPicker->popover()->window())) << round;
            drainEvents();
        }
        const QList<CardID> before = outOnDesk();
        click(centre(stackView()->newButton()));
        ASSERT_TRUE(settle([&] { return newCard(before).has_value(); })) << round;
        const CardID made = *newCard(before);
        EXPECT_FALSE(view(alpha)->colorTarget()->isOpen()) << round;
        EXPECT_FALSE(spreadPicker->isShown()) << round;
        ASSERT_TRUE(settle([&] { return window(made) && window(made)->isActiveWindow(); })) << round;
        const QString letters = u"n"_s + QString::number(round);
        xdotool({u"type"_s, letters});
        EXPECT_TRUE(settle([&] { return note(made).contains(letters); })) << round;
        ASSERT_TRUE(controller->saveNow(false));
        EXPECT_TRUE(aFileHolds(letters)) << round;
        // Back to the stack, so that the desk keeps room for the next.
        controller->send(commands::ReturnToStack {made});
        ASSERT_TRUE(settle([&] { return controller->cardWindow(made) == nullptr; })) << round;
    }
}

// Pop while typing on the stack's page: the typing goes on in the popped card.
TEST_F(DeskX11, PopWhileTypingOnTheStackGoesOnTypingInThePoppedCard)
{
    CardView* page = stackView()->cardView();
    click(page->editor()->viewport()->mapToGlobal(QPoint(60, 34)));
    ASSERT_TRUE(settle([&] { return stackWindow()->isActiveWindow() && page->editor()->hasFocus(); }));
    const auto& stack = controller->desk().stack();
    ASSERT_EQ(stack.size(), 2);
    const CardID shown = stack.at(controller->desk().selection()).id;
    const CardID next = stack.at(1 - controller->desk().selection()).id;
    const QString nextFile = file(next.rawValue);
    xdotool({u"key"_s, u"End"_s});
    xdotool({u"type"_s, u"ab"_s});
    ASSERT_TRUE(settle([&] { return page->editor()->toPlainText().contains(u"ab"_s); }));

    moveTo(centre(page->moveButton()));
    ASSERT_TRUE(settle([&] { return page->hoverButtons()->shown(); }));
    click(centre(page->moveButton()));
    ASSERT_TRUE(settle([&] { return window(shown) != nullptr; }));
    EXPECT_TRUE(settle([&] { return window(shown)->isActiveWindow(); }));
    EXPECT_TRUE(view(shown)->editor()->hasFocus());
    xdotool({u"type"_s, u"cd"_s});
    EXPECT_TRUE(settle([&] { return note(shown).contains(u"abcd"_s); })) << note(shown).toStdString();
    ASSERT_TRUE(controller->saveNow(false));
    EXPECT_TRUE(file(shown.rawValue).contains(u"abcd"_s)) << file(shown.rawValue).toStdString();
    EXPECT_EQ(file(next.rawValue), nextFile);
}

TEST_F(DeskX11, ThePageKeepsTheKeysAcrossHidingAndTheStackItsArrowsOnceLeftOrACardComesBack)
{
    click(stackView()->cardView()->editor()->viewport()->mapToGlobal(QPoint(40, 30)));
    ASSERT_TRUE(settle([&] { return stackWindow()->isActiveWindow(); }));
    ASSERT_EQ(controller->desk().selection(), 0);

    click(centre(stackView()->toggleButton()));
    ASSERT_TRUE(settle([&] { return controller->isHidden(); }));
    click(centre(stackView()->toggleButton()));
    ASSERT_TRUE(settle([&] { return !controller->isHidden() && stackView()->cardView()->isVisible(); }));
    ASSERT_TRUE(settle([&] { return stackWindow()->isActiveWindow() && keysGoTo(stackWindow()); }));
    drainEvents();
    // The page was clicked into: the presses on the ribbon leave it the keyboard, and Right moves its caret.
    CardTextView* page = stackView()->cardView()->editor();
    ASSERT_TRUE(settle([&] { return page->hasFocus(); }));
    const int caret = page->textCursor().position();
    xdotool({u"key"_s, u"Right"_s});
    EXPECT_TRUE(settle([&] { return page->textCursor().position() == caret + 1; }))
        << page->textCursor().position();
    EXPECT_EQ(controller->desk().selection(), 0);
    // Escape leaves the page: the arrows flip.
    xdotool({u"key"_s, u"Escape"_s});
    ASSERT_TRUE(settle([&] { return !page->hasFocus(); }));
    xdotool({u"key"_s, u"Right"_s});
    EXPECT_TRUE(settle([&] { return controller->desk().selection() == 1; }))
        << controller->desk().selection();
    EXPECT_NE(stackWindow()->focusWidget(), static_cast<QWidget*>(stackView()->badge()));

    // A card typed in and sent back with its move button: the arrows flip at once.
    click(bodyOf(beta));
    ASSERT_TRUE(settle([&] { return window(beta)->isActiveWindow(); }));
    moveTo(centre(view(beta)->moveButton()));
    ASSERT_TRUE(settle([&] { return view(beta)->hoverButtons()->shown(); }));
    click(centre(view(beta)->moveButton()));
    ASSERT_TRUE(settle([&] { return controller->cardWindow(beta) == nullptr; }));
    ASSERT_EQ(controller->desk().selection(), 0);
    ASSERT_TRUE(settle([&] { return stackWindow()->isActiveWindow() && keysGoTo(stackWindow()); }));
    drainEvents();
    xdotool({u"key"_s, u"Right"_s});
    EXPECT_TRUE(settle([&] { return controller->desk().selection() == 1; }))
        << controller->desk().selection();
}

TEST_F(DeskX11, TheSpreadButtonClosesAnOpenPickerWhateverTheClicksLength)
{
    ActionButton* spread = stackView()->spreadButton();
    SpreadPickerPopover* picker = stackView()->spreadPicker();
    for (const int held : {0, 150, 400}) {
        click(centre(spread));
        ASSERT_TRUE(settle([&] { return picker->isShown(); })) << held;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->popover()->window())) << held;
        drainEvents();
        // An unfinished selection: one free cell picked.
        auto* content = qobject_cast<SpreadPickerView*>(picker->popover()->content());
        ASSERT_NE(content, nullptr);
        click(content->mapToGlobal(SpreadPickerLayout::cellRect(Slot {3}).center().toPoint()));
        ASSERT_TRUE(settle([&] { return !content->picker.selection.isEmpty(); })) << held;
        shoot(u"spread-picker"_s);

        moveTo(centre(spread));
        xdotool({u"mousedown"_s, u"1"_s});
        if (held > 0)
            QTest::qWait(held);
        xdotool({u"mouseup"_s, u"1"_s});
        // The release may reach no window at all: the picker that held the pointer can be gone when it
        // comes. A move after it, which the server sends on after the release, shows that the
        // application has had the release and run what it set going.
        WindowEvents moves(QEvent::MouseMove);
        xdotool({u"mousemove_relative"_s, u"--"_s, u"1"_s, u"0"_s});
        ASSERT_TRUE(moves.waitForMore(0)) << held;
        drainEvents();
        EXPECT_FALSE(picker->isShown()) << held;
        EXPECT_EQ(controller->desk().popped().size(), 2) << held;
    }
}

TEST_F(DeskX11, TheWindowManagersCloseLeavesACardOnTheDesk)
{
    click(bodyOf(alpha));
    ASSERT_TRUE(settle([&] { return window(alpha)->isActiveWindow(); }));
    WindowEvents closes(QEvent::Close);
    xdotool({u"key"_s, u"alt+F4"_s});
    ASSERT_TRUE(closes.waitForMore(0)) << "the window manager asked no window to close";
    drainEvents();
    ASSERT_NE(window(alpha), nullptr);
    EXPECT_TRUE(window(alpha)->isVisible());
    EXPECT_TRUE(controller->cardWindow(alpha)->isVisible());
}

} // namespace
