// Reading the sensor's bus address and giving it a new one.
#include "exchange/entry.h"
#include "exchange/request_catalogue.h"
#include "ui/frm_main.h"

#include <QLineEdit>

#include <cmath>

namespace tlx {

void FrmMain::cmdReadAdd_Click() {
    exchange_.SendRequest(addressRead());
}

void FrmMain::cmdChangeID_Click() {
    const auto oldAddress = readNumber(txtSetID.at(0)->text());
    if (!oldAddress) {
        boxes_.show(QStringLiteral("你输入的原设备地址格式有误!"));
        return;
    }
    const auto newAddress = readNumber(txtSetID.at(1)->text());
    if (!newAddress) {
        boxes_.show(QStringLiteral("你输入的目标设备地址格式有误!"));
        return;
    }
    const double oldWhole = std::floor(*oldAddress);
    const double newWhole = std::floor(*newAddress);
    if (oldWhole == 0 || newWhole == 0) {
        boxes_.show(QStringLiteral("请指定正确的设备地址，正确值范围为1-35"));
        return;
    }
    // Above 35, and addresses no byte can carry, are refused alike.
    if (newWhole > 35 || newWhole < 0 || oldWhole < 0 || oldWhole > 255) {
        boxes_.show(QStringLiteral("请指定正确的设备地址，正确值范围为1-35!"));
        return;
    }
    exchange_.SendRequest(
        addressChange(static_cast<quint8>(oldWhole), static_cast<quint8>(newWhole)));
}

} // namespace tlx
