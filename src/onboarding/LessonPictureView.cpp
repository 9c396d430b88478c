/*
 * Shows a lesson's picture by name, at once for a still or frame by frame with a replaceable pause
 * between frames. showPicture starts a run, and play sets one image and hands the pause a resume
 * for the next frame. The run number ties each resume to the picture it was made for. setImage
 * only records the name and asks for a repaint; paintEvent fetches the artwork and keeps it for
 * later paints.
 */
#include "onboarding/LessonPictureView.h"

#include "onboarding/GuideArt.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace pinwick {

LessonPictureView::Pause LessonPictureView::timerPause()
{
    return [](std::chrono::milliseconds hold, QObject* context, std::function<void()> resume) {
        QTimer::singleShot(hold, context, std::move(resume));
    };
}

LessonPictureView::LessonPictureView(Pause pause, QWidget* parent)
    : QWidget(parent)
    , m_pause(pause ? std::move(pause) : timerPause())
{
    setAccessibleDescription(QStringLiteral("image"));
}

void LessonPictureView::showPicture(const LessonPicture& picture)
{
    m_shown = picture;
    // Counts up for a still too: a resume pending from an earlier animation then fails the check
    // in play and cannot replace the new image.
    const quint64 run = ++m_run;
    m_playing = false;
    if (picture.kind == LessonPicture::Kind::still) {
        setImage(picture.name);
        return;
    }
    m_playing = true;
    play(run, 0);
}

void LessonPictureView::play(quint64 run, int frame)
{
    if (run != m_run)
        return;
    // With two frames, play runs for 0, 1 and 2, and the call for 2 ends on the final image. An
    // empty list ends at once.
    if (frame >= m_shown.frames.size()) {
        m_playing = false;
        setImage(m_shown.name);
        return;
    }
    const LessonFrame shown = m_shown.frames[frame];
    setImage(shown.name);
    // A supplied pause may resume after the view is gone; the guarded pointer then makes the call
    // do nothing.
    QPointer<LessonPictureView> self(this);
    m_pause(shown.hold, this, [self, run, frame] {
        if (self)
            self->play(run, frame + 1);
    });
}

void LessonPictureView::setImage(const QString& name)
{
    if (m_image == name)
        return;
    m_image = name;
    update();
}

void LessonPictureView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_shown.kind == LessonPicture::Kind::frames) {
        const LessonPicture again = m_shown;
        showPicture(again);
    }
    event->accept();
}

void LessonPictureView::paintEvent(QPaintEvent*)
{
    if (m_image.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // Compared in device pixels, so 640 × 360 at ratio 2 needs 1280 × 720, and a change of ratio
    // fetches the image again.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_drawnName != m_image || m_drawn.size() != pixels) {
        m_drawn = GuideArt::picture(m_image, size(), ratio);
        m_drawnName = m_image;
    }
    if (m_drawn.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fills the frame on both axes.
    painter.drawImage(QRectF(rect()), m_drawn);
}

} // namespace pinwick
