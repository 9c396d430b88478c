#pragma once

#include <QIcon>
#include <QImage>

namespace pinwick::AppIcon {

// The application's icon, drawn by code at any size: a small stack of cards on a rounded tile.
QImage image(int pixels);
// Every size a panel or a launcher asks for.
QIcon icon();

} // namespace pinwick::AppIcon
