/*
 * Keeps the serial port's configuration in step with the two lists on the screen and with the
 * settings file. startUp loads the stored pair into the port and selects the matching entries,
 * portChosen moves the port to the chosen number, and save also takes the baud rate and writes the
 * file. The methods share CommNum and CommRate; settingsText reads CommRate, so the rate must be
 * settled before the settings are applied. Both port paths go through takeChosenPort, which closes
 * an open port before its number changes.
 */
#include "app/port_setup.h"

#include "app/comm_file.h"
#include "comm_control/comm_control.h"
#include "exchange/exchange.h"
#include "exchange/message_boxes.h"

namespace tlx {
namespace {

// COM1 to COM16 stand at the positions 0 to 15; the ports above them follow as the system has
// them, each entry's number in its text.
const int FixedPorts = 16;
const int BaudPositions = 4;
const qint16 DefaultRate = 9600;

} // namespace

PortSetup::PortSetup(CommControl& port, PortSetupView& view, MessageBoxes& boxes,
                     Exchange& exchange, QString commFile)
    : port_(port), view_(view), boxes_(boxes), exchange_(exchange), commFile_(std::move(commFile)) {
}

QString PortSetup::settingsText() const {
    return QString::number(CommRate) + QStringLiteral(",N,8,1");
}

void PortSetup::OpenOnComm() {
    port_.setRThreshold(1);
    port_.setInputMode(1);
}

void PortSetup::startUp() {
    view_.showDisplayArea();
    // A missing or broken file starts the tool with no port chosen; only Save writes it.
    const CommSettings stored = readCommFile(commFile_).value_or(CommSettings{});
    CommNum = stored.CommNum;
    CommRate = stored.CommRate;
    view_.setStationText(QStringLiteral("1"));
    port_.setCommPort(CommNum);
    port_.setInputMode(1);
    port_.setInputLen(0);
    port_.setInBufferCount(0);
    port_.setOutBufferCount(0);
    port_.setSThreshold(0);
    port_.setRThreshold(1);
    port_.setInputMode(1);
    // A stored rate of 0, as after a missing file, becomes 9600 before the settings text is built
    // and the baud list searched.
    if (CommRate == 0)
        CommRate = DefaultRate;
    port_.setSettings(settingsText());
    for (int p = 0; p < BaudPositions; ++p) {
        bool ok = false;
        const int rate = view_.baudEntry(p).toInt(&ok);
        if (ok && rate == CommRate)
            view_.chooseBaud(p);
    }
    const QString wanted = QStringLiteral("COM") + QString::number(CommNum);
    // Every entry, the ports above COM16 too, wherever they stand in the list.
    for (int p = 0; !view_.portEntry(p).isEmpty(); ++p) {
        if (view_.portEntry(p) == wanted) {
            // This runs the port choice, so it comes after the rate and the settings are in place.
            view_.choosePort(p);
            break;
        }
    }
}

bool PortSetup::takeChosenPort() {
    if (port_.PortOpen())
        port_.setPortOpen(false);
    const int position = view_.portIndex();
    if (position < 0) {
        boxes_.show(QStringLiteral("请选择端口"));
        return false;
    }
    qint16 number = static_cast<qint16>(position + 1);
    if (position >= FixedPorts) {
        bool ok = false;
        // Skipping three characters drops the COM prefix, so COM23 gives 23; text without a usable
        // number leaves position + 1.
        const int named = view_.portEntry(position).mid(3).toInt(&ok);
        if (ok && named > 0 && named <= 32767)
            number = static_cast<qint16>(named);
    }
    port_.setCommPort(number);
    // Read back from the control, so CommNum holds the number the control reports.
    CommNum = port_.CommPort();
    return true;
}

void PortSetup::openPort() {
    port_.setPortOpen(true);
    OpenOnComm();
    exchange_.CommOK = true;
}

void PortSetup::portChosen() {
    if (!takeChosenPort())
        return;
    port_.setSettings(settingsText());
    if (port_.PortOpen())
        return;
    openPort();
}

void PortSetup::save() {
    if (!takeChosenPort())
        return;
    const int baud = view_.baudIndex();
    bool ok = false;
    // With no rate chosen, the first entry of the list is taken.
    const int rate = view_.baudEntry(baud >= 0 ? baud : 0).toInt(&ok);
    if (ok && rate >= -32768 && rate <= 32767)
        CommRate = static_cast<qint16>(rate);
    port_.setSettings(settingsText());
    if (port_.PortOpen()) {
        boxes_.show({QStringLiteral("所选的串行端口已被其他设备所使用!"),
                     QStringLiteral("系统信息"),
                     MessageBoxSpec::Icon::Warning,
                     {}});
        return;
    }
    openPort();
    const bool saved = writeCommFile(commFile_, {CommNum, CommRate});
    boxes_.show({saved ? QStringLiteral("串口设置保存成功") : QStringLiteral("串口设置保存失败"),
                 QStringLiteral("系统提示"),
                 MessageBoxSpec::Icon::None,
                 {}});
}

} // namespace tlx
