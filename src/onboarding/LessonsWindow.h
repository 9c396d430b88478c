#pragma once

#include "look/SettingsLookWindow.h"
#include "model/Grid.h"
#include "model/UpGeometry.h"
#include "onboarding/Lesson.h"
#include "onboarding/LessonPictureView.h"
#include "platform/Announcer.h"

#include <QList>

namespace pinwick {

class PageDots;
class SettingsButton;
class SettingsText;

// The six lessons, one page each: a picture, a heading, a paragraph, page dots, Back and Continue (Done
// on the last page). Arrow keys move between pages and Escape closes. Closing turns it back to the first
// page. It records nothing: whoever opens it keeps the lessons' progress.
class LessonsWindow : public SettingsLookWindow {
    Q_OBJECT
public:
    static constexpr QSize windowSize {640, 556};

    // announce receives each new page's announcement (the platform announcer when empty).
    explicit LessonsWindow(
        Announce announce = {}, LessonPictureView::Pause pause = LessonPictureView::timerPause());
    ~LessonsWindow() override;

    // Shows the window over the stack: a hidden window is first centred on the visible part of the
    // screen under the stack's centre; a visible one keeps its place. Then it comes forward with the focus.
    void open(const UpRect& stack);
    // Where a window of that size goes for a stack rectangle, in the desk's y-up space.
    static UpPoint origin(QSizeF size, const UpRect& stack, const QList<Screen>& screens);

    Lesson lesson() const { return m_lesson; }
    void goBack();
    void goForward();

    LessonPictureView* picture() const { return m_picture; }
    SettingsText* heading() const { return m_heading; }
    SettingsText* text() const { return m_text; }
    PageDots* dots() const { return m_dots; }
    SettingsButton* backButton() const { return m_back; }
    SettingsButton* nextButton() const { return m_next; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layOut();
    void render();
    void moveTo(std::optional<Lesson> target);
    void say(const QString& text);

    Lesson m_lesson = Lesson::spread;
    LessonPictureView* m_picture;
    SettingsText* m_heading;
    SettingsText* m_text;
    PageDots* m_dots;
    SettingsButton* m_back;
    SettingsButton* m_next;
    Announce m_announce;
};

} // namespace pinwick
