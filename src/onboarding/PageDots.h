#pragma once

#include "onboarding/Lesson.h"

#include <QList>
#include <QRectF>
#include <QWidget>

namespace pinwick {

// Six dots, one per lesson; the current one filled.
class PageDots : public QWidget {
    Q_OBJECT
public:
    explicit PageDots(QWidget* parent = nullptr);

    Lesson current() const { return m_current; }
    void setCurrent(Lesson lesson);

    // The dots in lesson order: 8 × 8, 8 apart, centred in the height.
    QList<QRectF> dotRects() const;
    // The outline of the dots that are not current.
    static QColor outline(bool increasedContrast);

    QSize sizeHint() const override { return {88, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Lesson m_current = Lesson::spread;
};

} // namespace pinwick
