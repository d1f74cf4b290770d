#pragma once

#include <QIcon>

namespace tlx {

// The program's icon: a thermometer beside a drop on an LED panel.
QIcon appIcon();

} // namespace tlx
