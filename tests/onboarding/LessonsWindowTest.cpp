/*
 * Drives the lessons window with simulated keys and clicks and checks the page, the announcements
 * and the picture it ends up with. The fixture gives the window a callback that collects
 * announcements and a pause function that queues waits, so an animation moves on when a test ends
 * the oldest wait and real time plays no part. The remaining tests need no such window: they check
 * the order and words of the lessons, the window's place on a screen, the page dots and the drawn
 * pictures.
 */
#include "onboarding/LessonsWindow.h"
#include "onboarding/GuideArt.h"
#include "onboarding/Lesson.h"
#include "onboarding/LessonsCopy.h"
#include "onboarding/PageDots.h"

#include "ink/Palette.h"
#include "look/SettingsButton.h"
#include "look/SettingsText.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace pinwick;
using namespace std::chrono_literals;

namespace {

// An animation clock the test turns by hand.
struct ManualPause {
    // One wait the picture asked for. The length is recorded for checking and nobody sleeps for
    // it; calling resume is what ends the wait.
    struct Waiting {
        std::chrono::milliseconds hold;
        std::function<void()> resume;
    };
    // Shared, because the function from pause() keeps its own copy of the pointer: the window adds
    // to the same list the test takes from.
    std::shared_ptr<QList<Waiting>> waiting = std::make_shared<QList<Waiting>>();

    LessonPictureView::Pause pause() const
    {
        // The object passed in second place is ignored, so a wait stays queued even after the
        // picture has moved on. That lets tests end an outdated wait and check that it changes
        // nothing.
        return [w = waiting](std::chrono::milliseconds hold, QObject*, std::function<void()> resume) {
            w->append({hold, std::move(resume)});
        };
    }
    // Ends the oldest wait.
    std::chrono::milliseconds resumeNext() const
    {
        // Taken off the list before resume runs, because resume may queue the next frame's wait on
        // that same list. The list must not be empty here.
        const Waiting next = waiting->takeFirst();
        next.resume();
        return next.hold;
    }
};

// The window comes last because its constructor uses the two members above it, and it is destroyed
// before them. Its callback holds this fixture's address, so a fixture must stay where it was
// made.
struct LessonsFixture {
    QStringList said;
    ManualPause clock;
    std::unique_ptr<LessonsWindow> window;

    LessonsFixture()
        : window(std::make_unique<LessonsWindow>([this](const QString& s) { said << s; }, clock.pause()))
    {
        // A child widget counts as visible only while its window is shown, and the button checks
        // rely on that.
        window->show();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(window.get(), key, mods);
    }
    // The index counts from 0, the page from 1, as in "Page 1 of 6".
    int page() const { return Lessons::index(window->lesson()) + 1; }
};

} // namespace

TEST(Lesson, PagesInOrderWithTheirWords)
{
    EXPECT_EQ(Lessons::all.size(), 6u);
    for (Lesson lesson : Lessons::all) {
        EXPECT_EQ(Lessons::fromRawValue(Lessons::rawValue(lesson)), lesson);
        // next and previous must undo each other. The last lesson has no next and is skipped here;
        // both ends are checked below.
        if (auto next = Lessons::next(lesson)) {
            EXPECT_EQ(Lessons::previous(*next), lesson);
        }
    }
    // The lookup takes the hyphenated raw value, not the spelling of the enumerator.
    EXPECT_EQ(Lessons::fromRawValue("addToSet"), std::nullopt);
    EXPECT_EQ(Lessons::rawValue(Lesson::addToSet), "add-to-set");
    EXPECT_EQ(Lessons::previous(Lesson::spread), std::nullopt);
    EXPECT_EQ(Lessons::next(Lesson::document), std::nullopt);

    EXPECT_EQ(LessonsCopy::page(Lesson::spread), "Page 1 of 6");
    EXPECT_EQ(LessonsCopy::announcement(Lesson::archive),
        QString::fromUtf16(
            u"Page 5 of 6: Done with the video? Archive it. Choose Manage Cards\u2026 from \u22EF, "
            u"tick the cards and click Archive. They're kept, just out of your way."));
    EXPECT_EQ(Lessons::pictureDescription(Lesson::document),
        "The Make Document sheet over Manage Cards, titled Video script, with Hook, The story, Demo and Call "
        "to "
        "action in that order.");

    EXPECT_EQ(Lessons::picture(Lesson::addToSet), LessonPicture::still("Lesson-add-to-set"));
    // Two frames with a hold and a final picture without one: the final picture comes after 1200 +
    // 500 = 1700 ms and stays.
    EXPECT_EQ(Lessons::picture(Lesson::gather),
        LessonPicture::animated(
            {{"Lesson-brainstorm", 1200ms}, {"Lesson-gather-click", 500ms}}, "Lesson-gather"));
}

TEST(LessonsWindow, WalksThePagesWithButtonsAndKeys)
{
    LessonsFixture l;
    LessonsWindow& w = *l.window;
    EXPECT_EQ(w.size(), QSize(640, 556));
    EXPECT_EQ(w.windowTitle(), "Lessons");
    EXPECT_EQ(l.page(), 1);
    EXPECT_FALSE(w.backButton()->isVisible());
    EXPECT_EQ(w.nextButton()->text(), "Continue");
    EXPECT_EQ(w.heading()->text(), "Spread a batch of cards");
    // Measured while the label is Continue and compared on page 6, where the shorter Done must not
    // make the button narrower.
    const int nextWidth = w.nextButton()->width();

    // Nothing before the first page; nothing said on opening.
    l.key(Qt::Key_Left);
    EXPECT_EQ(l.page(), 1);
    EXPECT_TRUE(l.said.isEmpty());

    // Three ways forward, one page each: the arrow to 2, the button to 3, Return to 4.
    l.key(Qt::Key_Right);
    QTest::mouseClick(w.nextButton(), Qt::LeftButton, {}, w.nextButton()->rect().center());
    l.key(Qt::Key_Return);
    EXPECT_EQ(l.page(), 4);
    EXPECT_TRUE(w.backButton()->isVisible());
    QTest::mouseClick(w.backButton(), Qt::LeftButton, {}, w.backButton()->rect().center());
    EXPECT_EQ(l.page(), 3);
    // Each move announces the page it arrives at, backwards too: pages 2, 3, 4 and then 3 again.
    EXPECT_EQ(l.said,
        QStringList({LessonsCopy::announcement(Lesson::brainstorm), LessonsCopy::announcement(Lesson::gather),
            LessonsCopy::announcement(Lesson::addToSet), LessonsCopy::announcement(Lesson::gather)}));
    EXPECT_EQ(w.dots()->current(), Lesson::gather);
    EXPECT_EQ(w.dots()->accessibleName(), "Page 3 of 6");

    for (int i = 0; i < 3; ++i)
        l.key(Qt::Key_Right);
    EXPECT_EQ(l.page(), 6);
    EXPECT_EQ(w.nextButton()->text(), "Done");
    EXPECT_EQ(w.nextButton()->width(), nextWidth);
    // Right Arrow never closes; Done does, and the next opening starts on page 1.
    l.key(Qt::Key_Right);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(l.page(), 6);
    // Counted before closing, because the return to page 1 that closing causes must not be
    // announced.
    const int saidBefore = int(l.said.size());
    l.key(Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(l.page(), 1);
    EXPECT_EQ(w.nextButton()->text(), "Continue");
    EXPECT_EQ(l.said.size(), saidBefore);
}

TEST(LessonsWindow, TheArrowsMoveThePagesWhateverTakesTheFocus)
{
    LessonsFixture l;
    int expected = 1;
    // The window itself and each child that can take the focus get one Right Arrow. Starting on
    // page 1 of 6, there are five moves to make, so this list can hold at most five widgets.
    QList<QWidget*> focusable {l.window.get()};
    for (QWidget* child : l.window->findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus)
            focusable << child;
    for (QWidget* widget : focusable) {
        QTest::keyClick(widget, Qt::Key_Right);
        ++expected;
        EXPECT_EQ(l.page(), expected) << widget->metaObject()->className();
    }
}

TEST(LessonsWindow, EscapeClosesOnlyWithoutModifiersAndAClosedWindowReturnsToPageOne)
{
    const struct {
        Qt::KeyboardModifiers mods;
        bool closes;
    } cases[] = {
        {Qt::NoModifier, true},
        {Qt::ShiftModifier, false},
        {Qt::ControlModifier, false},
        {Qt::AltModifier, false},
        {Qt::MetaModifier, false},
    };
    for (const auto& c : cases) {
        // The distance from the start of the array is the row's index, which names the failing
        // case.
        SCOPED_TRACE(int(&c - cases));
        LessonsFixture l;
        // Three moves lead to page 4, so a reset to page 1 can be told from no reset, and Left
        // would have a page to go to.
        for (int i = 0; i < 3; ++i)
            l.key(Qt::Key_Right);
        l.key(Qt::Key_Escape, c.mods);
        EXPECT_EQ(l.window->isVisible(), !c.closes);
        EXPECT_EQ(l.page(), c.closes ? 1 : 4);
        // Arrows with a modifier are not page moves either.
        if (!c.closes) {
            l.key(Qt::Key_Left, c.mods);
            EXPECT_EQ(l.page(), 4);
        } else {
            EXPECT_EQ(l.window->picture()->shown(), LessonPicture::still("Lesson-spread"));
        }
    }
    // Ctrl+W of the look closes too, with the same reset.
    LessonsFixture l;
    l.key(Qt::Key_Right);
    l.key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(l.window->isVisible());
    EXPECT_EQ(l.page(), 1);
}

TEST(LessonsWindow, TheGatherAnimationPlaysOnceStopsOnAPageMoveAndReplaysOnAClick)
{
    LessonsFixture l;
    // Page 3 holds the animation. Arriving there shows its first frame and queues one wait; each
    // wait that ends shows the next picture.
    LessonPictureView* picture = l.window->picture();
    l.key(Qt::Key_Right);
    l.key(Qt::Key_Right);
    EXPECT_EQ(picture->imageName(), "Lesson-brainstorm");
    EXPECT_EQ(l.clock.resumeNext(), 1200ms);
    EXPECT_EQ(picture->imageName(), "Lesson-gather-click");
    EXPECT_EQ(l.clock.resumeNext(), 500ms);
    EXPECT_EQ(picture->imageName(), "Lesson-gather");
    EXPECT_FALSE(picture->isPlaying());
    EXPECT_TRUE(l.clock.waiting->isEmpty());

    // A click after the end plays it again from the first frame; a second click restarts it.
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(picture->imageName(), "Lesson-brainstorm");
    l.clock.resumeNext();
    // The restart leaves the first run's 500 ms wait in the queue and adds a new 1200 ms wait
    // behind it, so the next wait to end belongs to the old run.
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(picture->imageName(), "Lesson-brainstorm");
    // The first run's wait ends: nothing of it shows.
    l.clock.resumeNext();
    EXPECT_EQ(picture->imageName(), "Lesson-brainstorm");

    // Leaving the page mid-animation: the old frames never reach the new page.
    l.key(Qt::Key_Right);
    EXPECT_EQ(picture->imageName(), "Lesson-add-to-set");
    // The restarted run's wait is still queued here. The loop ends because an outdated wait, once
    // resumed, queues no further one.
    while (!l.clock.waiting->isEmpty())
        l.clock.resumeNext();
    EXPECT_EQ(picture->imageName(), "Lesson-add-to-set");

    // A click on a still does nothing.
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_TRUE(l.clock.waiting->isEmpty());
    EXPECT_EQ(picture->accessibleName(), Lessons::pictureDescription(Lesson::addToSet));
}

TEST(LessonsWindow, PlacedOnTheVisiblePartOfTheScreenUnderTheStack)
{
    // Each screen is given as its whole area, then its visible part. The window is centred on the
    // visible part.
    const Screen left {{-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1000}};
    const Screen primary {{0, 0, 1512, 982}, {0, 40, 1512, 917}}; // a panel below, a bar above
    const QSizeF size(640, 556);
    const struct {
        UpRect stack;
        QList<Screen> screens;
        UpPoint origin;
    } cases[] = {
        {{100, 100, 200, 200}, {}, {0, 0}},
        {{100, 100, 200, 200}, {primary, left}, {436, 221}}, // 756 − 320; 498.5 − 278 = 220.5, away from zero
        {{-700, 400, 200, 200}, {primary, left}, {-960, 222}},
        {{5000, 5000, 200, 200}, {left, primary}, {-960, 222}}, // on no screen: the first
    };
    // On the left screen the centre is (-640, 500), so the origin is -640 − 320 = -960 and 500 −
    // 278 = 222. The last row gives the same origin because left is listed first there. Without
    // screens the origin is (0, 0).
    for (const auto& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        EXPECT_EQ(LessonsWindow::origin(size, c.stack, c.screens), c.origin);
    }
}

TEST(PageDotsTest, SixDotsEightApartAndTheOutlineFollowsContrast)
{
    PageDots dots;
    // Six dots of 8 and five gaps of 8 make 88, so dot i starts at 16 × i.
    EXPECT_EQ(dots.size(), QSize(88, 8));
    const QList<QRectF> rects = dots.dotRects();
    ASSERT_EQ(rects.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rects[i], QRectF(16 * i, 0, 8, 8));
    EXPECT_EQ(PageDots::outline(false), QColor(127, 138, 133));
    EXPECT_EQ(PageDots::outline(true), Palette::Settings::ink());

    dots.setCurrent(Lesson::archive);
    // The points read below are widget coordinates used as image pixels, which match at a device
    // pixel ratio of 1. Archive has index 4, so its centre is at x = 16 × 4 + 4 = 68.
    const QImage shot = dots.grab().toImage();
    // The current dot is filled at its centre; the others are hollow.
    EXPECT_EQ(shot.pixelColor(16 * 4 + 4, 4), Palette::Settings::ink());
    EXPECT_NE(shot.pixelColor(4, 4), Palette::Settings::ink());
}

TEST(GuideArtTest, EveryPictureIsDrawnAndNothingElse)
{
    QList<QImage> drawn;
    for (const QString& name : GuideArt::names()) {
        // At scale 2 a 640 × 360 picture has 1280 × 720 pixels.
        const QImage image = GuideArt::picture(name, QSize(640, 360), 2);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_EQ(image.size(), QSize(1280, 720));
        EXPECT_EQ(image.pixelColor(2, 2).alpha(), 255) << name.toStdString();
        // Compared with each picture drawn before it, so two names that give the same image fail.
        for (const QImage& other : drawn)
            EXPECT_NE(image, other) << name.toStdString();
        drawn << image;
    }
    EXPECT_TRUE(GuideArt::picture("Lesson-unknown", QSize(640, 360)).isNull());
    EXPECT_EQ(GuideArt::names().size(), 7);
}
