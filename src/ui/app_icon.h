#pragma once

#include <QIcon>
#include <QImage>

namespace tlx {

// The program's icon: a thermometer beside a drop on an LED panel.
QIcon appIcon();
// The same drawing at size x size pixels, for the desktop's icon theme.
QImage appIconImage(int size);

} // namespace tlx
