#pragma once

#include "exchange/message_boxes.h"

#include <QPointer>
#include <QWidget>

namespace tlx {

// Modal QMessageBox with an OK button, over the main window.
class QtMessageBoxes : public MessageBoxes {
public:
    static inline const QString ApplicationTitle = QStringLiteral("TLX3097");

    void setOwner(QWidget* owner) { owner_ = owner; }

protected:
    void present(const MessageBoxSpec& spec) override;

private:
    QPointer<QWidget> owner_;
};

} // namespace tlx
