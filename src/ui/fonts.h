#pragma once

#include <QFont>

namespace tlx {

// Maps the fonts the window names (宋体 and others absent outside Windows) to installed fonts
// with Simplified Chinese glyphs, whatever the locale.
void registerFontSubstitutions();

// The font of every control that names none of its own: 宋体, 9 points.
QFont windowFont();

} // namespace tlx
