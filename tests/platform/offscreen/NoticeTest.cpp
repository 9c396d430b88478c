/*
 * Checks that a notice from AlertPresenter::notify shows over a window without taking its
 * keyboard. The fixture first activates a window with a focused line edit, because claims about
 * keys need a known starting focus. A test holds the returned Notice and finds its QMessageBox
 * among the visible top-level widgets; key and mouse events sent through QTest show which side
 * reacts. The Notice controls its box: closing or destroying it must take the box away.
 */
#include "platform/Notice.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

const AlertSpec saveFails {AlertSpec::Style::warning, QStringLiteral("Pinwick can't save your notes"),
    QStringLiteral("Pinwick couldn't write to /notes."), {}, {}, {}};
const AlertSpec layoutNewer {AlertSpec::Style::informational,
    QStringLiteral("These notes were arranged by a newer Pinwick"), QStringLiteral("Update Pinwick."), {}, {},
    {}};

QList<QMessageBox*> shownBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

QMessageBox* shownBox()
{
    // value(0) gives a null pointer for an empty list, so a test can check the result with
    // ASSERT_TRUE.
    return shownBoxes().value(0);
}

bool spinUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition that came true in the last round still counts after the time
    // has run out.
    return done();
}

// A window the user types in.
class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        field->setFocus();
        ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow() && field->hasFocus(); }));
    }
    void TearDown() override
    {
        // The notices go while the window still exists. Deletions posted by deleteLater are then
        // run at once, so none waits until the next test.
        notice.reset();
        other.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    std::unique_ptr<Notice> notice;
    std::unique_ptr<Notice> other;
};

TEST_F(NoticeTest, ItAsksForNoKeyboardAndTheKeysStayWhereTheUserTypes)
{
    QTest::keyClicks(field, u"ab"_s);
    notice = AlertPresenter::notify(saveFails);
    QMessageBox* box = shownBox();
    ASSERT_TRUE(box);
    // What the window system is told: no input, above ordinary windows, shown without activation.
    EXPECT_TRUE(box->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(box->testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_TRUE(box->windowHandle());
    EXPECT_TRUE(box->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    // Keys that could answer it, typed on as it shows, land in the field.
    for (Qt::Key key : {Qt::Key_O, Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Left, Qt::Key_C})
        QTest::keyClick(QApplication::focusWidget(), key);
    // "ab" takes the o and the space to become "abo "; Return and Escape add nothing, Left steps
    // back over the space, and c lands before it: "aboc ".
    EXPECT_EQ(field->text(), u"aboc "_s);
    EXPECT_TRUE(notice->isOpen());
    EXPECT_TRUE(window.isActiveWindow());
    EXPECT_FALSE(box->isActiveWindow());
}

TEST_F(NoticeTest, AClickHandsItTheKeyboardAndThenReturnOrEscapeAnswersIt)
{
    for (Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(answer == Qt::Key_Return ? "Return" : "Escape");
        notice = AlertPresenter::notify(saveFails);
        QMessageBox* box = shownBox();
        ASSERT_TRUE(box);
        // Sent to the box itself near its corner, not to a button, so it activates the notice
        // without answering it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_FALSE(box->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
        ASSERT_TRUE(spinUntil([&] { return box->isActiveWindow(); }));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, answer);
        EXPECT_FALSE(notice->isOpen());
        EXPECT_TRUE(field->text().isEmpty());
    }
}

TEST_F(NoticeTest, TwoAtOnceLieOneBelowTheOtherAndTheOwnerClosesThem)
{
    notice = AlertPresenter::notify(saveFails);
    other = AlertPresenter::notify(layoutNewer);
    const QList<QMessageBox*> boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_FALSE(boxes[0]->frameGeometry().intersects(boxes[1]->frameGeometry()))
        << "the second notice hides the first";

    // close() leaves the Notice object alive to be asked, while reset() destroys it; the box must
    // go either way.
    notice->close();
    EXPECT_FALSE(notice->isOpen());
    EXPECT_TRUE(other->isOpen());
    other.reset();
    EXPECT_TRUE(shownBoxes().isEmpty());
}

} // namespace
