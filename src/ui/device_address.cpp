// Reading the sensor's bus address and giving it a new one.
#include "exchange/request_catalogue.h"
#include "protocol/write_rules.h"
#include "ui/frm_main.h"

#include <QLineEdit>

namespace tlx {
namespace {

// Zero and out of range share one wording but for the closing mark. None gives an empty string,
// which cmdChangeID_Click never shows because it tests for None first.
QString refusalMessage(protocol::AddressRefusal refusal) {
    switch (refusal) {
    case protocol::AddressRefusal::OldAddressWrong:
        return QStringLiteral("你输入的原设备地址格式有误!");
    case protocol::AddressRefusal::NewAddressWrong:
        return QStringLiteral("你输入的目标设备地址格式有误!");
    case protocol::AddressRefusal::AddressZero:
        return QStringLiteral("请指定正确的设备地址，正确值范围为1-35");
    case protocol::AddressRefusal::OutOfRange:
        return QStringLiteral("请指定正确的设备地址，正确值范围为1-35!");
    case protocol::AddressRefusal::None:
        break;
    }
    return {};
}

} // namespace

void FrmMain::cmdReadAdd_Click() {
    exchange_.SendRequest(addressRead());
}

void FrmMain::cmdChangeID_Click() {
    // Element 0 is the present address, element 1 the new one. at() returns null for an absent
    // index, so both boxes must stay in the layout table.
    const protocol::AddressChangeCheck check =
        protocol::checkAddressChange(txtSetID.at(0)->text(), txtSetID.at(1)->text());
    if (check.refusal != protocol::AddressRefusal::None) {
        boxes_.show(refusalMessage(check.refusal));
        return;
    }
    // Reached only with refusal None; the addresses come from the check, not from the boxes again.
    exchange_.SendRequest(addressChange(check.oldAddress, check.newAddress));
}

} // namespace tlx
