// Single, Loop, Stop and the polling tick.
#include "exchange/request_catalogue.h"
#include "protocol/entry.h"
#include "ui/frm_main.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace tlx {

// Stops at the first entry that is not a number, so one check shows at most one box.
bool FrmMain::checkQueryEntries() {
    const struct {
        QLineEdit* entry;
        const char* message;
    } numericTests[] = {
        {txtStationID, "你输入的设备地址格式有误!"},
        {txtFunID, "你输入的功能码格式有误!"},
        {txtDataLength, "你输入的数据长度格式有误!"},
        {txtStartID, "你输入的起始地址格式有误!"},
    };
    for (const auto& test : numericTests) {
        if (!protocol::readNumber(test.entry->text())) {
            boxes_.show(QString::fromUtf8(test.message));
            return false;
        }
    }
    // The loop has already proved that the length parses, so the dereference holds. The floor lets
    // 7.9 pass as 7, while 8 is refused.
    if (std::floor(*protocol::readNumber(txtDataLength->text())) > 7) {
        boxes_.show(QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-7!"));
        return false;
    }
    return true;
}

void FrmMain::comDoOnce_Click() {
    showDisplayArea();
    // Cleared before the check, so refused entries leave the send text empty as well.
    exchange_.clearSendText();
    if (!checkQueryEntries())
        return;
    exchange_.SendRequest(dataQuery(txtStationID->text(), txtFunID->text(), txtStartID->text(),
                                    txtDataLength->text()));
}

void FrmMain::cmdOneM_Click() {
    showDisplayArea();
    lblCounter->setText(QStringLiteral("1"));
    exchange_.setRecCount(1);
    const auto interval = protocol::readNumber(txtTimerSet->text());
    if (!interval) {
        boxes_.show(QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为100-60000!"));
        return;
    }
    // The limits apply to the whole part: 49.9 counts as 49 and is refused.
    const double whole = std::floor(*interval);
    if (whole > 60000 || whole < 50) {
        boxes_.show(QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!"));
        return;
    }
    // The interval goes in before the timer is enabled, so a stopped timer does not start on an
    // old one.
    timer2_.setInterval(static_cast<int>(protocol::roundHalfEven(*interval)));
    timer2_.setEnabled(true);
    exchange_.regainLostPort();
}

void FrmMain::cmdStopOnce_Click() {
    showDisplayArea();
    timer2_.setEnabled(false);
}

void FrmMain::Timer2_Timer() {
    // exec() of a message box keeps delivering ticks: one box at a time is enough.
    if (boxes_.anyOpen())
        return;
    // An unreadable length becomes 1, so it does not raise a box at each tick.
    if (!protocol::readNumber(txtDataLength->text()))
        txtDataLength->setText(QStringLiteral("1"));
    qlonglong count = lblCounter->text().toLongLong();
    // The counter may show 65536; the next tick takes it back to 0 and then shows 1.
    if (count > 65535) {
        count = 0;
        lblCounter->setText(QStringLiteral("0"));
    }
    if (!exchange_.CommOK)
        return;
    // Counted before the query, so a tick whose entries are refused counts too.
    lblCounter->setText(QString::number(count + 1));
    comDoOnce_Click();
}

} // namespace tlx
