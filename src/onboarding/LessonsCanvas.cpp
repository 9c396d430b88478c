/*
 * Fills the whole widget with the settings canvas colour, asked for at each paint.
 */
#include "onboarding/LessonsCanvas.h"

#include "desk/Palette.h"

#include <QPainter>

namespace pinwick {

LessonsCanvas::LessonsCanvas(QWidget* parent)
    : QWidget(parent)
{ }

void LessonsCanvas::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::Settings::canvas());
}

} // namespace pinwick
