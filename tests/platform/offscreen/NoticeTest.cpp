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
using namespace std::chrono_literals;

namespace {

const AlertSpec saveFails {AlertSpec::Style::warning, QStringLiteral("Pinwick can't save your notes"),
    QStringLiteral("Pinwick couldn't write to /notes."), {}, {}, {}};

constexpr auto pause = 300ms;

QMessageBox* shownBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

bool spinUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A window the user types in.
class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AlertPresenter::watchTyping();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        field->setFocus();
        ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow() && field->hasFocus(); }));
    }
    void TearDown() override
    {
        notice.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    std::unique_ptr<Notice> notice;
};

TEST_F(NoticeTest, KeysTypedIntoItUnseenGoBackToTheFieldAndAnswerNothing)
{
    struct Case {
        const char* name;
        std::function<void(QWidget*)> type;
        QString field;
    };
    const Case cases[] = {
        {"a letter that is the button's mnemonic", [](QWidget* w) { QTest::keyClick(w, Qt::Key_O); }, u"o"_s},
        {"Space", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }, u" "_s},
        {"Return", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, u""_s},
        {"a word", [](QWidget* w) { QTest::keyClicks(w, u"ok go"_s); }, u"ok go"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->clear();
        // Nobody typed for a while: it comes up with the keyboard.
        QTest::qWait(int(pause.count()) + 50);
        notice = AlertPresenter::notify(saveFails, pause);
        QMessageBox* box = shownBox();
        ASSERT_TRUE(box);
        ASSERT_TRUE(spinUntil([&] { return box->isActiveWindow(); }));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && focus->window() == box);
        c.type(focus);
        EXPECT_TRUE(notice->isOpen());
        EXPECT_EQ(field->text(), c.field);
        EXPECT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
        // And it waits for a click: the next pause leaves the keyboard where it is.
        QTest::qWait(int(pause.count()) * 2);
        EXPECT_TRUE(window.isActiveWindow());
        notice.reset();
        EXPECT_FALSE(shownBox());
    }
}

TEST_F(NoticeTest, SeenItAnswersItsKeysAndItsOwnerCanCloseIt)
{
    QTest::qWait(int(pause.count()) + 50);
    notice = AlertPresenter::notify(saveFails, pause);
    QMessageBox* box = shownBox();
    ASSERT_TRUE(box);
    ASSERT_TRUE(spinUntil([&] { return box->isActiveWindow(); }));
    // Moving between its buttons shows the user is looking at it: Return then answers.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(notice->isOpen());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(spinUntil([&] { return window.isActiveWindow() && field->hasFocus(); }));

    // A click on it counts too.
    notice = AlertPresenter::notify(saveFails, pause);
    box = shownBox();
    ASSERT_TRUE(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
    box->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return box->isActiveWindow(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(notice->isOpen());

    // Its owner closes it, or lets it go with the handle.
    notice = AlertPresenter::notify(saveFails, pause);
    ASSERT_TRUE(shownBox());
    notice->close();
    EXPECT_FALSE(notice->isOpen());
    EXPECT_FALSE(shownBox());
    notice = AlertPresenter::notify(saveFails, pause);
    notice.reset();
    EXPECT_FALSE(shownBox());
}

} // namespace
