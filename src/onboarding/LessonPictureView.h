#pragma once

#include "onboarding/LessonPicture.h"

#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>

namespace pinwick {

// The lesson's picture, filling the view: a still, or frames shown in turn before a final image. A
// newer picture stops a running animation; a click on an animated picture plays it again.
class LessonPictureView : public QWidget {
    Q_OBJECT
public:
    // Waits for a hold, then resumes the animation (unless context is gone).
    using Pause
        = std::function<void(std::chrono::milliseconds hold, QObject* context, std::function<void()> resume)>;
    // A timer on the event loop.
    static Pause timerPause();

    explicit LessonPictureView(Pause pause = timerPause(), QWidget* parent = nullptr);

    void showPicture(const LessonPicture& picture);
    const LessonPicture& shown() const { return m_shown; }
    // The image on screen now; empty when none.
    QString imageName() const { return m_image; }
    bool isPlaying() const { return m_playing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setImage(const QString& name);
    void play(quint64 run, int frame);

    Pause m_pause;
    LessonPicture m_shown = LessonPicture::still(QString());
    QString m_image;
    quint64 m_run = 0; // a newer run makes an older animation's resumes do nothing
    bool m_playing = false;
    QImage m_drawn;
    QString m_drawnName;
};

} // namespace pinwick
