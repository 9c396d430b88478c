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
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <algorithm>

using namespace pinwick;
using namespace pinwick::test;

namespace {

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(u"xdotool"_qs, arguments);
    ASSERT_TRUE(process.waitForFinished(10'000)) << arguments.join(u' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

void moveTo(QPoint at)
{
    xdotool({u"mousemove"_qs, QString::number(at.x()), QString::number(at.y())});
}

void click(QPoint at)
{
    moveTo(at);
    xdotool({u"click"_qs, u"1"_qs});
}

QPoint centre(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

class DeskX11 : public testing::Test, public DeskFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11::isX11());
        ASSERT_TRUE(windowManager.start());
        putCard(u"alpha"_qs, u"# Alpha\n\nfirst line\n"_qs, 0);
        putCard(u"beta"_qs, u"# Beta\n\nsecond line\n"_qs, 1);
        putCard(u"gamma"_qs, u"# Gamma\n\nstacked\n"_qs);
        putCard(u"delta"_qs, u"# Delta\n\nstacked too\n"_qs);
        writeArrangement();
        colors.setOn(true);
        Library::Options options;
        options.files = files;
        controller = std::make_unique<DeskController>(
            std::make_unique<Library>(folder, options), DeskSettings {colors, gridShape, enlargeSize},
            [] { return nullptr; }, std::make_unique<DeskWindowsQt>(), DeskServices::standard());
        controller->send(commands::ShowColors {true});
        for (QWidget* w : {window(alpha), window(beta), static_cast<QWidget*>(stackWindow())})
            ASSERT_TRUE(w && QTest::qWaitForWindowExposed(w));
        // Openbox has placed and mapped them all.
        QTest::qWait(300);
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
        QFile f(folder + u'/' + stem + u".md"_qs);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // For a look by eye: the screen, when PINWICK_SCREENSHOTS names a folder.
    static void shoot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("PINWICK_SCREENSHOTS");
        if (!folder.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u"/desk-"_qs + name + u".png"_qs);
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
        QTest::qWait(100);
    }

    const CardID alpha {u"alpha"_qs};
    const CardID beta {u"beta"_qs};
    test::Openbox windowManager;
};

TEST_F(DeskX11, TheClickThatClosesThePickerTypesIntoTheCardItLandsOn)
{
    click(bodyOf(alpha));
    ASSERT_TRUE(settle([&] { return view(alpha)->editor()->hasFocus() && window(alpha)->isActiveWindow(); }));
    openPicker(alpha);
    shoot(u"picker-open"_qs);

    click(bodyOf(beta));
    ASSERT_TRUE(settle([&] { return !view(alpha)->colorTarget()->isOpen(); }));
    EXPECT_TRUE(settle([&] { return window(beta)->isActiveWindow(); }));
    xdotool({u"type"_qs, u"xyz"_qs});
    EXPECT_TRUE(settle([&] { return note(beta).contains(u"xyz"_qs); })) << note(beta).toStdString();
    EXPECT_FALSE(note(alpha).contains(u"xyz"_qs)) << note(alpha).toStdString();
    shoot(u"typed-after-picker"_qs);
    ASSERT_TRUE(controller->saveNow(false));
    EXPECT_TRUE(file(u"beta"_qs).contains(u"xyz"_qs)) << file(u"beta"_qs).toStdString();
    EXPECT_FALSE(file(u"alpha"_qs).contains(u"xyz"_qs)) << file(u"alpha"_qs).toStdString();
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
    shoot(u"picker-open-pointer-on-beta"_qs);
    EXPECT_TRUE(view(alpha)->colorTarget()->isOpen());

    // Off every card, none shows its buttons.
    moveTo(window(beta)->mapToGlobal(QPoint(window(beta)->width() / 2, window(beta)->height() + 120)));
    EXPECT_TRUE(settle([&] { return drawsNoHoverButtons(alpha) && drawsNoHoverButtons(beta); }))
        << hoverButtonsInk(alpha) << ' ' << hoverButtonsInk(beta);
    EXPECT_TRUE(view(alpha)->colorTarget()->isOpen());
}

// The buttons show only while the card itself is under the pointer: leaving it into another of our
// windows that lies over it, or into the corner its shape leaves to the desktop, fades them although
// the pointer is still inside the card's frame.
TEST_F(DeskX11, TheHoverButtonsFadeWhenThePointerLeavesTheCardForWhatLiesOverOrBesideIt)
{
    QWidget* card = window(alpha);
    ASSERT_TRUE(x11::WindowHints::of(card)->isMasked());
    // A plain window of ours over the card's lower half, as settings or the tour's panel may lie.
    QWidget cover(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    cover.setAttribute(Qt::WA_ShowWithoutActivating);
    const QRect frame = card->geometry();
    const QPoint coverAt(frame.x() + 20, frame.y() + frame.height() / 2);
    cover.setGeometry(QRect(coverAt, frame.size()));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    ASSERT_TRUE(settle([&] { return cover.geometry().topLeft() == coverAt; }));
    QTest::qWait(200);

    const struct {
        const char* into;
        QPoint at;
    } leaves[] = {
        {"a window over the card", QPoint(frame.center().x(), frame.bottom() - 12)},
        {"the corner the card's shape leaves out", frame.topLeft() + QPoint(1, 1)},
    };
    for (const auto& leave : leaves) {
        moveTo(bodyOf(alpha) - QPoint(0, 20));
        ASSERT_TRUE(settle([&] { return view(alpha)->hoverButtons()->shown(); })) << leave.into;
        moveTo(leave.at);
        EXPECT_TRUE(settle([&] { return !view(alpha)->hoverButtons()->shown(); })) << leave.into;
        shoot(u"hover-left"_qs);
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

TEST_F(DeskX11, TheStackKeepsItsArrowsAfterHidingAndAfterACardComesBack)
{
    click(stackView()->cardView()->editor()->viewport()->mapToGlobal(QPoint(40, 30)));
    ASSERT_TRUE(settle([&] { return stackWindow()->isActiveWindow(); }));
    ASSERT_EQ(controller->desk().selection(), 0);

    click(centre(stackView()->toggleButton()));
    ASSERT_TRUE(settle([&] { return controller->isHidden(); }));
    click(centre(stackView()->toggleButton()));
    ASSERT_TRUE(settle([&] { return !controller->isHidden() && stackView()->cardView()->isVisible(); }));
    QTest::qWait(200);
    xdotool({u"key"_qs, u"Right"_qs});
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
    QTest::qWait(200);
    xdotool({u"key"_qs, u"Right"_qs});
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
        QTest::qWait(100);
        // An unfinished selection: one free cell picked.
        auto* content = qobject_cast<SpreadPickerView*>(picker->popover()->content());
        ASSERT_NE(content, nullptr);
        click(content->mapToGlobal(SpreadPickerLayout::cellRect(Slot {3}).center().toPoint()));
        ASSERT_TRUE(settle([&] { return !content->picker.selection.isEmpty(); })) << held;
        shoot(u"spread-picker"_qs);

        moveTo(centre(spread));
        xdotool({u"mousedown"_qs, u"1"_qs});
        if (held > 0)
            QTest::qWait(held);
        xdotool({u"mouseup"_qs, u"1"_qs});
        QTest::qWait(400);
        EXPECT_FALSE(picker->isShown()) << held;
        EXPECT_EQ(controller->desk().popped().size(), 2) << held;
    }
}

TEST_F(DeskX11, TheWindowManagersCloseLeavesACardOnTheDesk)
{
    click(bodyOf(alpha));
    ASSERT_TRUE(settle([&] { return window(alpha)->isActiveWindow(); }));
    xdotool({u"key"_qs, u"alt+F4"_qs});
    QTest::qWait(500);
    ASSERT_NE(window(alpha), nullptr);
    EXPECT_TRUE(window(alpha)->isVisible());
    EXPECT_TRUE(controller->cardWindow(alpha)->isVisible());
}

} // namespace
