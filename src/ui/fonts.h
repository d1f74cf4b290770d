#pragma once

namespace tlx {

// Maps the fonts the window names (宋体 and others absent outside Windows) to installed fonts
// with Simplified Chinese glyphs, whatever the locale.
void registerFontSubstitutions();

} // namespace tlx
