/*
 * Fills the whole widget with the settings canvas colour at every paint, whatever region was asked
 * for.
 */
#include "look/CanvasView.h"

#include "ink/Palette.h"

#include <QPainter>

namespace pinwick {

CanvasView::CanvasView(QWidget* parent)
    : QWidget(parent)
{ }

void CanvasView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::Settings::canvas());
}

} // namespace pinwick
