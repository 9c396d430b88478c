/*
 * Draws one dot per lesson in a strip of fixed size, with the current dot filled and the others
 * outlined. setCurrent stores the lesson, renames the widget for screen readers and asks for a
 * repaint. A contrast change repaints too, since paintEvent asks for the setting each time.
 */
#include "onboarding/PageDots.h"

#include "ink/Palette.h"
#include "look/ContrastSetting.h"
#include "onboarding/LessonsCopy.h"

#include <QPainter>

namespace pinwick {

PageDots::PageDots(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(LessonsCopy::page(m_current));
    setFixedSize(sizeHint());
    connect(&ContrastSetting::instance(), &ContrastSetting::changed, this, [this] { update(); });
}

void PageDots::setCurrent(Lesson lesson)
{
    m_current = lesson;
    setAccessibleName(LessonsCopy::page(lesson));
    update();
}

QList<QRectF> PageDots::dotRects() const
{
    QList<QRectF> rects;
    // Steps of 16 leave 8 between the dots. The sixth runs from 80 to 88, which is exactly the
    // width in sizeHint.
    for (Lesson lesson : Lessons::all)
        rects.append(QRectF(16.0 * Lessons::index(lesson), (height() - 8) / 2.0, 8, 8));
    return rects;
}

QColor PageDots::outline(bool increasedContrast)
{
    return increasedContrast ? Palette::Settings::ink() : QColor(127, 138, 133);
}

void PageDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> rects = dotRects();
    const QColor line = outline(ContrastSetting::instance().isIncreased());
    for (Lesson lesson : Lessons::all) {
        const QRectF r = rects[Lessons::index(lesson)];
        if (lesson == m_current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::Settings::ink());
            painter.drawEllipse(r);
        } else {
            painter.setPen(QPen(line, 1.5));
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so moving the path in by half of 1.5 keeps the ring
            // inside the same 8 × 8 as a filled dot.
            painter.drawEllipse(r.adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }
}

} // namespace pinwick
