/*
 * Opens alerts on a window, finds the message box among the window's children and answers it by
 * button or key. The answer comes back through a callback as the button's index in the spec.
 * Closed boxes are deleted later, so the tests that open several on one window flush those
 * deletions between rounds.
 */
#include "platform/AlertPresenter.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

using namespace pinwick;

namespace {

// The last two numbers are button indices: the tests find button 0, Delete, as the default, and
// Escape answers 1, Cancel.
const AlertSpec question {AlertSpec::Style::warning, QStringLiteral("Delete this card?"),
    QStringLiteral("Its Markdown file moves to the Trash."),
    {QStringLiteral("Delete"), QStringLiteral("Cancel")}, 0, 1};

// Null when the window has no box, which is how a test sees that a closed one is gone.
QMessageBox* openBox(QWidget* window)
{
    return window->findChild<QMessageBox*>();
}

TEST(AlertPresenter, AWindowAlertShowsTheSpecAndAnswersWithTheButtonsIndex)
{
    QWidget window;
    window.show();
    for (int chosen : {0, 1}) {
        std::optional<AlertResponse> answer;
        AlertPresenter::presentOn(&window, question, [&](AlertResponse r) { answer = r; });
        QMessageBox* box = openBox(&window);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), question.message);
        EXPECT_EQ(box->informativeText(), question.informative);
        const QList<QAbstractButton*> buttons = box->buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Delete"));
        EXPECT_EQ(box->buttonRole(box->escapeButton()), QMessageBox::RejectRole);
        QAbstractButton* press = nullptr;
        // Looked up by text, because the box may list its buttons in another order than the spec
        // does.
        for (QAbstractButton* b : buttons)
            if (b->text() == question.buttons[chosen])
                press = b;
        ASSERT_TRUE(press);
        press->click();
        // Checked without running the event loop: the answer must have come by the time click()
        // returns.
        EXPECT_EQ(answer, chosen);
        // Deferred deletions wait for an event loop this test never enters, so they are forced
        // here. Otherwise the next round could find the old box.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(openBox(&window));
    }
}

TEST(AlertPresenter, AWindowQuestionAnswersReturnAndEscapeButNotSpace)
{
    QWidget window;
    window.show();
    window.activateWindow();
    struct Case {
        const char* name;
        Qt::Key key;
        std::optional<AlertResponse> answer;
    };
    // Space, typed on without a look, must not press the focused Delete button.
    const Case cases[] = {{"Space", Qt::Key_Space, std::nullopt}, {"Return", Qt::Key_Return, 0},
        {"Enter", Qt::Key_Enter, 0}, {"Escape", Qt::Key_Escape, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<AlertResponse> answer;
        AlertPresenter::presentOn(&window, question, [&](AlertResponse r) { answer = r; });
        QMessageBox* box = openBox(&window);
        ASSERT_TRUE(box);
        // Keys go to the focused widget, and there is none to rely on until the box is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        QTest::keyClick(focus, c.key);
        EXPECT_EQ(answer, c.answer);
        // Space must leave the box open and unanswered, so it is closed by hand before the next
        // case.
        if (!c.answer) {
            EXPECT_TRUE(box->isVisible());
            box->reject();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(AlertPresenter, NoAnswerReachesAWindowThatIsGone)
{
    auto window = std::make_unique<QWidget>();
    window->show();
    bool answered = false;
    AlertPresenter::presentOn(window.get(), question, [&](AlertResponse) { answered = true; });
    ASSERT_TRUE(openBox(window.get()));
    // Deletes the box too, as a child of the window, while its question is still open.
    window.reset();
    // Gives an answer that might have been queued its chance to arrive, so that the check below
    // means something.
    QApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST(AlertPresenter, WithoutButtonsThereIsOneStandardButton)
{
    QWidget window;
    window.show();
    std::optional<AlertResponse> answer;
    AlertPresenter::presentOn(&window,
        AlertSpec {
            AlertSpec::Style::warning, QStringLiteral("Pinwick can't save your notes"), {}, {}, {}, {}},
        [&](AlertResponse r) { answer = r; });
    QMessageBox* box = openBox(&window);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->buttons().size(), 1);
    box->buttons().first()->click();
    EXPECT_EQ(answer, 0);
}

} // namespace
