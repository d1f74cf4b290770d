#include "serial/qt_comm_control.h"

#include "serial/line_setup.h"
#include "serial/port_map.h"

#include <QMetaObject>

namespace tlx {

namespace {

// The baud rate at the head of "19200,N,8,1"; 0 when there is none.
qint32 baudRateOf(const QString& settings) {
    bool ok = false;
    const qint32 rate = settings.section(u',', 0, 0).trimmed().toInt(&ok);
    return ok && rate > 0 ? rate : 0;
}

} // namespace

QtCommControl::QtCommControl(QString settingsDir, QObject* parent)
    : QObject(parent), settingsDir_(std::move(settingsDir)) {
    setSensorLine(port_, baudRateOf(settings_));
    connect(&port_, &QSerialPort::readyRead, this, &QtCommControl::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtCommControl::onErrorOccurred);
}

QtCommControl::~QtCommControl() {
    // The port closes after the members declared below it are gone; keep its last errors away.
    port_.disconnect(this);
}

void QtCommControl::setCommPort(qint16 number) {
    if (!port_.isOpen())
        number_ = number;
}

qint16 QtCommControl::CommPort() const {
    return number_;
}

void QtCommControl::setSettings(const QString& settings) {
    settings_ = settings;
    if (const qint32 rate = baudRateOf(settings); rate > 0)
        port_.setBaudRate(rate);
}

QString QtCommControl::Settings() const {
    return settings_;
}

bool QtCommControl::PortOpen() const {
    return port_.isOpen();
}

bool QtCommControl::setPortOpen(bool open) {
    if (open == port_.isOpen())
        return true;
    if (!open) {
        closeQuietly();
        return !port_.isOpen();
    }
    const QString path = devicePath();
    if (path.isEmpty()) {
        openFailure_ = QStringLiteral("COM%1 没有对应的串口设备").arg(number_);
        return false;
    }
    port_.setPortName(path);
    quiet_ = true;
    const bool opened = port_.open(QIODevice::ReadWrite);
    quiet_ = false;
    openFailure_ = opened ? QString() : describeOpenFailure(path);
    return opened;
}

QString QtCommControl::openFailure() const {
    return openFailure_;
}

// Raw bytes and whole reads are the only way this port works, and it raises no send events.
void QtCommControl::setInputMode(int mode) {
    Q_UNUSED(mode);
}

void QtCommControl::setInputLen(int length) {
    Q_UNUSED(length);
}

void QtCommControl::setSThreshold(int count) {
    Q_UNUSED(count);
}

void QtCommControl::setInBufferCount(int count) {
    if (count != 0 || !port_.isOpen())
        return;
    const bool waiting = port_.bytesAvailable() > 0;
    port_.clear(QSerialPort::Input);
    if (!port_.readAll().isEmpty() || waiting)
        tookBytes_ = true;
}

void QtCommControl::setOutBufferCount(int count) {
    if (count == 0 && port_.isOpen())
        port_.clear(QSerialPort::Output);
}

void QtCommControl::setRThreshold(qint16 count) {
    rThreshold_ = count;
}

qint16 QtCommControl::RThreshold() const {
    return rThreshold_;
}

bool QtCommControl::Output(const QByteArray& bytes) {
    // Written from the event loop's next pass: flush() would tcdrain(), holding the window for
    // the frame's wire time on a real line.
    return port_.isOpen() && port_.write(bytes) == bytes.size();
}

QByteArray QtCommControl::Input() {
    if (!port_.isOpen())
        return {};
    const QByteArray all = port_.readAll();
    if (!all.isEmpty())
        tookBytes_ = true;
    return all;
}

qint16 QtCommControl::CommEvent() const {
    return commEvent_;
}

QString QtCommControl::devicePath() const {
    return devicePathFor(number_, settingsDir_);
}

void QtCommControl::onReadyRead() {
    arrivedDuringEvent_ = true;
    deliverEvents();
}

void QtCommControl::onErrorOccurred(QSerialPort::SerialPortError error) {
    if (quiet_ || error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
        // A vanished pty peer repeats ReadError forever while the port stays open: close at once.
        if (!port_.isOpen())
            return;
        closeQuietly();
        openFailure_ =
            QStringLiteral("串口设备 %1 已断开，请检查连接后重新选择串口").arg(devicePath());
        lineEvents_.append(CommEvDeviceLost);
    } else {
        lineEvents_.append(CommEvLineError);
    }
    // Raised from the event loop, not from inside the port's own notification.
    QMetaObject::invokeMethod(this, &QtCommControl::deliverEvents, Qt::QueuedConnection);
}

void QtCommControl::deliverEvents() {
    // One event at a time: what comes in during a handler is picked up by the running loop.
    if (delivering_)
        return;
    delivering_ = true;
    bool progress = true;
    while (!lineEvents_.isEmpty() || (progress && receiveDue())) {
        if (!lineEvents_.isEmpty()) {
            commEvent_ = lineEvents_.takeFirst();
            raiseOnComm();
            continue;
        }
        tookBytes_ = false;
        arrivedDuringEvent_ = false;
        commEvent_ = CommEvReceive;
        raiseOnComm();
        // A handler that leaves the bytes alone waits for more, rather than spinning here.
        progress = tookBytes_ || arrivedDuringEvent_;
    }
    delivering_ = false;
}

bool QtCommControl::receiveDue() const {
    return rThreshold_ > 0 && port_.isOpen() && port_.bytesAvailable() >= rThreshold_;
}

void QtCommControl::closeQuietly() {
    quiet_ = true;
    port_.close();
    quiet_ = false;
}

QString QtCommControl::describeOpenFailure(const QString& path) const {
    switch (openFailureOf(port_, path)) {
    case OpenFailure::Missing:
        return QStringLiteral("没有找到串口设备 %1").arg(path);
    case OpenFailure::NoPermission:
        return QStringLiteral("没有权限打开串口设备 %1。请把当前用户加入 dialout 组"
                              "（sudo usermod -aG dialout $USER），然后重新登录。")
            .arg(path);
    case OpenFailure::Busy:
        return QStringLiteral("串口设备 %1 正被其他程序占用").arg(path);
    case OpenFailure::None:
    case OpenFailure::Other:
        break;
    }
    return QStringLiteral("无法打开串口设备 %1：%2").arg(path, port_.errorString());
}

} // namespace tlx
