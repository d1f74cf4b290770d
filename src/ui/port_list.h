#pragma once

#include <QComboBox>

namespace tlx {

// The port list, which says when it is about to open: the ports above COM16 come and go with
// their adapters, so the entries after the sixteen are read again each time.
class PortList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

signals:
    void opening();

protected:
    void showPopup() override {
        emit opening();
        QComboBox::showPopup();
    }
};

} // namespace tlx
