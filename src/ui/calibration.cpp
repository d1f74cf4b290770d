// Reading and writing the calibration offsets.
#include "exchange/request_catalogue.h"
#include "protocol/write_rules.h"
#include "ui/frm_main.h"

#include <QLineEdit>

namespace tlx {
namespace {

// None yields a null string, so cmdSet_Click() rules it out before asking for a message.
QString refusalMessage(protocol::ParameterRefusal refusal) {
    switch (refusal) {
    case protocol::ParameterRefusal::ValueWrong:
        return QStringLiteral("你输入的值有误!");
    case protocol::ParameterRefusal::ValueAboveFive:
        return QStringLiteral("你输入的值有误最大值为5!");
    case protocol::ParameterRefusal::StationWrong:
        return QStringLiteral("你输入的设备地址格式有误!");
    case protocol::ParameterRefusal::None:
        break;
    }
    return {};
}

} // namespace

// The display area is shown before the check, so it appears even when the entries are refused and
// no request goes out.
void FrmMain::cmdReadRef_Click() {
    showDisplayArea();
    if (!checkQueryEntries())
        return;
    exchange_.SendRequest(batchParameterRead(txtStationID->text(), txtFunID->text()));
}

void FrmMain::cmdREADS_Click(int index) {
    exchange_.SendRequest(singleParameterRead(txtStationID->text(), txtFunID->text(), index));
}

// The index picks both the entry box and the parameter row to write; an index without a box does
// nothing. A refused entry ends in a message and nothing is sent.
void FrmMain::cmdSet_Click(int index) {
    QLineEdit* box = txtsetValue.at(index);
    if (!box)
        return;
    const protocol::ParameterWriteCheck check =
        protocol::checkParameterWrite(box->text(), index, txtStationID->text());
    if (check.refusal != protocol::ParameterRefusal::None) {
        boxes_.show(refusalMessage(check.refusal));
        return;
    }
    // Station and word come from the check's result, so what is sent is exactly what was accepted.
    exchange_.SendRequest(parameterWrite(check.station, index, check.word));
}

} // namespace tlx
