/*
 * Drives the small buttons of a card as real widgets: a single button, the format bar bound to an
 * editor, and a row of buttons that fades in on demand. The row's tests share a fixture that
 * stacks the row over a plain widget, so childAt on the window tells whether a point meets a
 * button or falls through to what lies below. Fades run on the event loop, so their end is awaited
 * with the QTRY macros instead of being checked at once. A QApplication has to exist before these
 * tests run.
 */
#include "card/ActionButton.h"
#include "card/FormatBar.h"
#include "card/HoverButtons.h"
#include "editor/CardTextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

TEST(ActionButtonTest, FiresOnClickWithoutTakingTheFocus)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    int fired = 0;
    auto* button = ActionButton::withSymbol(
        u"trash"_s, u"Delete this card"_s, [&] { ++fired; }, &window);
    button->setGeometry(100, 0, 18, 18);
    window.show();
    field->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button->toolTip(), "Delete this card");
    EXPECT_EQ(button->accessibleName(), "Delete this card");
    // A replaced handler is the one that runs.
    button->handler = [&] { fired += 10; };
    QTest::mouseClick(button, Qt::LeftButton);
    // 1 from the first click plus 10 from the new handler; 12 would mean that the old handler ran
    // as well.
    EXPECT_EQ(fired, 11);
}

TEST(FormatBarTest, HasFiveButtonsWithTheirHelpAndActsOnTheEditor)
{
    CardTextView editor;
    FormatBar bar(&editor);
    QStringList help;
    for (ActionButton* button : bar.buttons())
        help << button->toolTip();
    EXPECT_EQ(help,
        QStringList({u"Bold (Ctrl+B)"_s, u"Italic (Ctrl+I)"_s, u"Bulleted list"_s, u"Numbered list"_s,
            u"Checklist"_s}));

    editor.show(Note::fromMarkdown(u"# Title\n\none\ntwo\n"_s));
    editor.selectAll();
    // Counted after the note is shown, so that only the list button's own step is measured. One
    // press on two lines must be a single step, which one undo takes back.
    const int steps = editor.undoStack()->count();
    bar.buttons()[2]->fire();
    // The selection includes the title, yet the shapes cover just the body lines "one" and "two".
    ASSERT_EQ(editor.bodyShapes().size(), 2);
    EXPECT_EQ(editor.bodyShapes()[0].kind, LineKind::bullet());
    EXPECT_EQ(editor.undoStack()->count(), steps + 1);
    EXPECT_EQ(editor.undoStack()->undoText(), "List");

    // With the caret in the title the list buttons add no step.
    QTextCursor caret = editor.textCursor();
    caret.setPosition(1);
    editor.setTextCursor(caret);
    bar.buttons()[4]->fire();
    EXPECT_EQ(editor.undoStack()->count(), steps + 1);
}

class HoverRow : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(200, 100);
        // Created before the row, because of two sibling widgets the later one lies on top; the
        // other way round, childAt would never reach the buttons.
        under = new QWidget(&window);
        under->setGeometry(window.rect());
        row = new HoverButtons(&window);
        for (const char* name : {"a", "b", "c"}) {
            // The name is captured by value because the loop variable is gone when the button is
            // pressed; the pointer itself stays good, as it points to a string literal.
            auto* button = ActionButton::withSymbol(u"trash"_s, QString::fromLatin1(name),
                [this, name] { pressed << QString::fromLatin1(name); });
            row->addButton(button);
        }
        row->setGeometry(QRect(QPoint(100, 0), row->sizeHint()));
        window.show();
    }

    // A button's geometry is relative to the row, so the row's position is added to get a point in
    // the window.
    QPoint centreOf(int i) const { return row->buttons()[i]->geometry().center() + row->pos(); }

    QWidget window;
    QWidget* under = nullptr;
    HoverButtons* row = nullptr;
    QStringList pressed;
};

TEST_F(HoverRow, HiddenButtonsLetPressesThrough)
{
    for (ActionButton* button : row->buttons())
        EXPECT_EQ(button->alpha(), 0);
    EXPECT_EQ(window.childAt(centreOf(0)), under);
    EXPECT_EQ(row->hitTest(centreOf(0)), nullptr);

    row->setShown(true);
    EXPECT_EQ(window.childAt(centreOf(0)), row->buttons()[0]);
    EXPECT_EQ(row->hitTest(centreOf(1)), row->buttons()[1]);
    // The gap between two buttons belongs to what lies below.
    const QPoint gap(
        (row->buttons()[0]->geometry().right() + row->buttons()[1]->geometry().left()) / 2 + row->x(),
        centreOf(0).y());
    EXPECT_EQ(window.childAt(gap), under);
}

TEST_F(HoverRow, RestingButtonStaysAndTakesItsPresses)
{
    row->setResting(row->buttons()[2]);
    QTRY_COMPARE(row->buttons()[2]->alpha(), 1.0);
    EXPECT_EQ(row->buttons()[0]->alpha(), 0);
    EXPECT_EQ(window.childAt(centreOf(2)), row->buttons()[2]);
    EXPECT_EQ(window.childAt(centreOf(0)), under);
    // The clicks go to the native window, so that Qt itself looks up the widget at the point. A
    // click sent straight to a button would skip the lookup that is tested here.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centreOf(2));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centreOf(0));
    EXPECT_EQ(pressed, QStringList({u"c"_s}));
}

TEST_F(HoverRow, FadesOnlyOnAChangeAndEndsAtItsTarget)
{
    row->setShown(true);
    ASSERT_TRUE(row->isFading());
    // The animation is found as a child object of the row, so it has to be parented there.
    auto* fade = row->findChild<QPropertyAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 150);
    EXPECT_EQ(fade->endValue().toReal(), 1.0);
    QTRY_VERIFY(!row->isFading());
    for (ActionButton* button : row->buttons())
        EXPECT_EQ(button->alpha(), 1);

    row->setShown(true);
    // Asking for the state the row already has must not start a new fade.
    EXPECT_FALSE(row->isFading());

    row->setShown(false);
    EXPECT_TRUE(row->isFading());
    QTRY_VERIFY(!row->isFading());
    EXPECT_EQ(window.childAt(centreOf(1)), under);
}

} // namespace
