#include "ui/line_text.h"

#include <QLineEdit>

namespace tlx {

void setLineText(QLineEdit& box, const QString& text) {
    // A box with focus may hold an input method's composition, which setText ends.
    if (!box.hasFocus() && box.text() == text && box.cursorPosition() == text.size() &&
        !box.hasSelectedText() && !box.isUndoAvailable() && !box.isRedoAvailable() &&
        !box.isModified())
        return;
    box.setText(text);
}

} // namespace tlx
