#pragma once

#include <QString>

class QLineEdit;

namespace tlx {

// setText, skipped where it would leave the box as it is: no focus, the same text, the cursor
// already at its end, nothing selected, nothing to undo. Each poll sets the same texts again.
void setLineText(QLineEdit& box, const QString& text);

} // namespace tlx
