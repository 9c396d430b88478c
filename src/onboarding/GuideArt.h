#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace pinwick::GuideArt {

// The lessons' pictures, drawn in code on a 640 × 360 point plan and scaled to the size asked for:
// Lesson-spread, Lesson-brainstorm, Lesson-gather-click, Lesson-gather, Lesson-add-to-set,
// Lesson-archive and Lesson-document. A null image for any other name.
QImage picture(const QString& name, QSize size, qreal devicePixelRatio = 1);
QStringList names();

} // namespace pinwick::GuideArt
