#pragma once

#include "model/CardColor.h"

#include <QColor>

namespace pinwick {

// The program's fixed colours: one sRGB value each, never following the
// desktop's light or dark theme.
namespace Palette {

QColor paper();
QColor ribbon();
QColor ribbonSolid();
QColor sheen();
QColor rim();
QColor ink();
QColor inkSoft();
QColor inkFaint();
QColor ribbonInk();
QColor line();
QColor shade();
QColor guide();
QColor accent();
QColor focus();
QColor check();
QColor danger();
QColor highlight();

// The settings-style windows.
namespace Settings {
QColor canvas();
QColor inverse();
QColor surface();
QColor ink();
QColor inkInverse();
QColor inkDisabled();
QColor wash();
QColor inverseRaised();
QColor accent();
QColor successStrong();
QColor warningStrong();
QColor dangerStrong();
} // namespace Settings

// The guided tour.
namespace Tour {
QColor hintPaper();
QColor notch();
} // namespace Tour

// The colour of each card colour.
struct CardColors {
    QColor operator[](CardColor color) const;
};

} // namespace Palette

// The colour with another opacity.
QColor withAlpha(QColor color, double alpha);

} // namespace pinwick
