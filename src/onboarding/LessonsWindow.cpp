/*
 * Builds a fixed-size window that pages through the lessons and announces each page change.
 * m_lesson holds the page: the buttons and keys go through moveTo, which sets it, has render
 * refill the widgets and then announces the new page. render ends with layOut because the heights
 * of the texts and the widths of the buttons follow their content. Closing turns back to the first
 * page, ready for the next open.
 */
#include "onboarding/LessonsWindow.h"

#include "look/CanvasView.h"
#include "look/SettingsButton.h"
#include "look/SettingsText.h"
#include "onboarding/LessonsCopy.h"
#include "onboarding/PageDots.h"
#include "platform/ScreenSpace.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

#include <cmath>

namespace pinwick {

namespace {

constexpr int inset = 32;
constexpr int textWidth = 576;

} // namespace

LessonsWindow::LessonsWindow(Announce announce, LessonPictureView::Pause pause)
    : SettingsLookWindow(windowSize, QStringLiteral("Lessons"), false)
    , m_announce(std::move(announce))
{
    using SettingsStyle::TextRole;
    using SettingsStyle::Tone;
    auto* canvas = new CanvasView(this);
    canvas->setGeometry(0, 0, windowSize.width(), windowSize.height());

    m_picture = new LessonPictureView(std::move(pause), canvas);
    m_heading = new SettingsText(TextRole::title, Tone::ink, textWidth, QString(), canvas);
    m_text = new SettingsText(TextRole::lead, Tone::ink, textWidth, QString(), canvas);
    m_dots = new PageDots(canvas);
    m_back = new SettingsButton(SettingsButton::Look::button, QStringLiteral("Back"), canvas);
    m_next = new SettingsButton(SettingsButton::Look::primary, QStringLiteral("Continue"), canvas);
    // A focused button would take the arrow keys for moving the focus: the keys belong to the pages.
    m_back->setFocusPolicy(Qt::NoFocus);
    m_next->setFocusPolicy(Qt::NoFocus);
    // With both buttons out of the focus order, the window itself takes the focus and so receives
    // the keys in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Keeps its width when its title turns to Done.
    m_next->setMinimumControlWidth(std::max(m_next->controlSize(QStringLiteral("Continue")).width(),
        m_next->controlSize(QStringLiteral("Done")).width()));
    connect(m_back, &QAbstractButton::clicked, this, [this] { goBack(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { goForward(); });
    layOut();
    render();
}

LessonsWindow::~LessonsWindow() = default;

void LessonsWindow::layOut()
{
    m_picture->setGeometry(0, 0, 640, 360);
    const int headingHeight = m_heading->sizeHint().height();
    m_heading->setGeometry(inset, 360 + 24, textWidth, headingHeight);
    // QRect's bottom() is top + height - 1, hence the + 1 before the gap of 8. A heading 30 high
    // at y 384 has its bottom at 413, and the text starts at 422.
    m_text->setGeometry(
        inset, m_heading->geometry().bottom() + 1 + 8, textWidth, m_text->sizeHint().height());

    const QSize back = m_back->sizeHint();
    m_back->setGeometry(inset, windowSize.height() - inset - back.height(), back.width(), back.height());
    // Back's centre line also places the next button and the dots, so Back must get its geometry
    // first. This holds on the first page too, where Back is hidden.
    const int middle = m_back->geometry().center().y();
    const QSize next = m_next->sizeHint();
    m_next->setGeometry(
        windowSize.width() - inset - next.width(), middle - next.height() / 2, next.width(), next.height());
    const QSize dots = m_dots->sizeHint();
    m_dots->setGeometry(
        (windowSize.width() - dots.width()) / 2, middle - dots.height() / 2 + 1, dots.width(), dots.height());
}

// Refills the widgets from m_lesson without announcing anything, so the constructor and closeEvent
// can use it silently.
void LessonsWindow::render()
{
    m_picture->showPicture(Lessons::picture(m_lesson));
    m_picture->setAccessibleName(Lessons::pictureDescription(m_lesson));
    m_heading->setText(Lessons::title(m_lesson));
    m_text->setText(Lessons::text(m_lesson));
    m_dots->setCurrent(m_lesson);
    m_back->setVisible(Lessons::previous(m_lesson).has_value());
    m_next->setText(Lessons::next(m_lesson) ? QStringLiteral("Continue") : QStringLiteral("Done"));
    layOut();
}

void LessonsWindow::moveTo(std::optional<Lesson> target)
{
    // Before the first page and after the last there is no target. Returning here avoids a second
    // announcement and keeps a running animation from starting over.
    if (!target || *target == m_lesson)
        return;
    m_lesson = *target;
    render();
    say(LessonsCopy::announcement(m_lesson));
}

void LessonsWindow::goBack()
{
    moveTo(Lessons::previous(m_lesson));
}

void LessonsWindow::goForward()
{
    // On the last page there is no next lesson, and the same button, then titled Done, closes the
    // window.
    if (const std::optional<Lesson> next = Lessons::next(m_lesson))
        moveTo(next);
    else
        close();
}

void LessonsWindow::say(const QString& text)
{
    // Calling an empty std::function throws, so the platform announcer steps in when none was
    // given.
    if (m_announce)
        m_announce(text);
    else
        Announcer::post(text);
}

bool LessonsWindow::event(QEvent* event)
{
    // The desk raises its cards when the application becomes active; the window being read stays over
    // them.
    if (event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, [this] {
            // The call runs from the event loop, after the activation has been handled. By then
            // the window may be closed or no longer active, and raising it would cover whatever
            // the user turned to.
            if (isVisible() && isActiveWindow())
                raise();
        });
    return SettingsLookWindow::event(event);
}

void LessonsWindow::keyPressEvent(QKeyEvent* event)
{
    // Leaves out the keypad flag, which Qt sets for the keypad's Enter and, on macOS, for the
    // arrow keys. Testing the unmasked modifiers would send those keys to the base class.
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held) {
        SettingsLookWindow::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    // Unlike Return, the right arrow stops at the last page and does not close the window.
    case Qt::Key_Right:
        moveTo(Lessons::next(m_lesson));
        return;
    case Qt::Key_Left:
        moveTo(Lessons::previous(m_lesson));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        goForward();
        return;
    default:
        SettingsLookWindow::keyPressEvent(event);
    }
}

void LessonsWindow::closeEvent(QCloseEvent* event)
{
    SettingsLookWindow::closeEvent(event);
    // The next opening starts on page 1; a running animation stops with the still that page shows.
    m_lesson = Lesson::spread;
    // m_lesson is set without moveTo, so this reset is not announced.
    render();
}

// The full frame decides which screen holds the stack's centre, and the visible frame decides
// where the window goes. A centre on no screen falls back to the first one. For a visible frame
// centred on (720, 450), a 640 × 556 window goes to (400, 172), its lower left corner as y grows
// upwards.
UpPoint LessonsWindow::origin(QSizeF size, const UpRect& stack, const QList<Screen>& screens)
{
    if (screens.isEmpty())
        return {0, 0};
    const UpPoint centre {stack.midX(), stack.midY()};
    const Screen* chosen = &screens.first();
    for (const Screen& screen : screens) {
        if (screen.frame.contains(centre)) {
            chosen = &screen;
            break;
        }
    }
    const UpRect& visible = chosen->visibleFrame;
    return {std::round(visible.midX() - size.width() / 2), std::round(visible.midY() - size.height() / 2)};
}

void LessonsWindow::open(const UpRect& stack)
{
    if (!isVisible()) {
        // Only a hidden window is placed, so opening the lessons again does not undo a move by the
        // user. The y-up result must be converted before Qt can use it.
        const UpPoint at = origin(QSizeF(windowSize), stack, ScreenSpace::screens());
        const QRect placed = ScreenSpace::current().toQtRect(
            UpRect {at.x, at.y, double(windowSize.width()), double(windowSize.height())});
        setGeometry(placed);
    }
    show();
    raise();
    activateWindow();
}

} // namespace pinwick
