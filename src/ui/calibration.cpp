// Reading and writing the calibration offsets.
#include "exchange/entry.h"
#include "exchange/parameter_encoding.h"
#include "exchange/request_catalogue.h"
#include "ui/frm_main.h"

#include <QLineEdit>

namespace tlx {
namespace {

const QString ValueWrong = QStringLiteral("你输入的值有误!");

} // namespace

void FrmMain::cmdReadRef_Click() {
    showDisplayArea();
    if (!checkQueryEntries())
        return;
    exchange_.SendRequest(batchParameterRead(txtStationID->text(), txtFunID->text()));
}

void FrmMain::cmdREADS_Click(int index) {
    exchange_.SendRequest(singleParameterRead(txtStationID->text(), txtFunID->text(), index));
}

void FrmMain::cmdSet_Click(int index) {
    QLineEdit* box = txtsetValue.at(index);
    if (!box)
        return;
    const auto value = readSingle(box->text());
    if (!value || *value > 65535.0F || *value < -65535.0F) {
        boxes_.show(ValueWrong);
        return;
    }
    if (index == 3 && *value > 5.0F) {
        boxes_.show(QStringLiteral("你输入的值有误最大值为5!"));
        return;
    }
    const auto word = encodeParameter(*value, index);
    if (!word) {
        boxes_.show(ValueWrong);
        return;
    }
    const auto station = FloorToByte(txtStationID->text());
    if (!station) {
        boxes_.show(QStringLiteral("你输入的设备地址格式有误!"));
        return;
    }
    exchange_.SendRequest(parameterWrite(*station, index, *word));
}

} // namespace tlx
