/*
 * Shows a message as a modal box, with the application's title where the message has none, and
 * returns once it is closed.
 */
#include "ui/qt_message_boxes.h"

#include <QMessageBox>

namespace tlx {

void QtMessageBoxes::present(const MessageBoxSpec& spec) {
    QMessageBox box(
        spec.icon == MessageBoxSpec::Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
        spec.title.isEmpty() ? ApplicationTitle : spec.title, spec.text, QMessageBox::Ok, owner_);
    if (!spec.detail.isEmpty())
        box.setDetailedText(spec.detail);
    box.exec();
}

} // namespace tlx
