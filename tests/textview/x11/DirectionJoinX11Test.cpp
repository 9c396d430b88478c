#include "editor/CardTextView.h"
#include "editor/EditorText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTextDocument>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// Fails the run, with a word why, when the keys have not come back in time: a hang never returns.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                std::fputs("the arrow keys hung at a join\n", stderr);
                ::_exit(1);
            }
        })
    { }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace

// On X11 with its real fonts: a left-to-right line of a piece and more, whose last piece starts with a
// Hebrew letter, stepped through with Right from its end and Left back; and its mirror.
TEST(DirectionJoinX11Test, ArrowsCrossAJoinWhereTheDirectionChanges)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    struct Case {
        QString title;
        QString line;
        Qt::Key away;
        Qt::Key back;
    };
    const QList<Case> cases {{u"Ltr"_s, u"a "_s.repeated(1000) + u"שלום עולם"_s, Qt::Key_Right, Qt::Key_Left},
        {u"Rtl"_s, u"ש "_s.repeated(1000) + u"abc"_s, Qt::Key_Left, Qt::Key_Right}};
    for (const Case& c : cases) {
        CardTextView view;
        QList<Note> published;
        view.onChange = [&](const Note& note) { published.append(note); };
        view.resize(280, 320);
        view.show();
        const Note note {c.title, {Line({LineKind::text(), {0}}, {{c.line, Style::plain}})}};
        view.show(note);
        view.activateWindow();
        view.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_GT(view.document()->blockCount(), 2) << "the line lies in pieces";
        {
            Watchdog watchdog(std::chrono::seconds(60));
            QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
            for (int i = 0; i < 12; ++i)
                QTest::keyClick(&view, c.away);
            for (int i = 0; i < 12; ++i)
                QTest::keyClick(&view, c.back, Qt::ShiftModifier);
            QApplication::processEvents();
        }
        // Twelve steps away and twelve back: the caret is at the end again, the selection empty or
        // what lies between.
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&view, u"X"_s);
        ASSERT_FALSE(published.isEmpty());
        EXPECT_EQ(published.last().body.value(0).text().toUtf8(), (c.line + u"X"_s).toUtf8())
            << c.title.toStdString();
    }
}
