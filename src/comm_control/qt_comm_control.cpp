#include "comm_control/qt_comm_control.h"

#include "line/endpoint_file.h"
#include "line/port_map.h"
#include "platform/port_inventory.h"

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
    : QObject(parent), settingsDir_(std::move(settingsDir)) {}

QtCommControl::~QtCommControl() {
    // The line closes after the members declared below it are gone; keep its last events away.
    if (line_)
        line_->disconnect(this);
}

void QtCommControl::setCommPort(qint16 number) {
    if (PortOpen())
        return;
    number_ = number;
    lost_ = false;
    // A connection still being made is for the port chosen before.
    closeLine();
}

qint16 QtCommControl::CommPort() const {
    return number_;
}

void QtCommControl::setSettings(const QString& settings) {
    settings_ = settings;
    if (const qint32 rate = baudRateOf(settings); rate > 0 && line_)
        line_->setBaud(rate);
}

QString QtCommControl::Settings() const {
    return settings_;
}

bool QtCommControl::PortOpen() const {
    return line_ && line_->isOpen();
}

bool QtCommControl::setPortOpen(bool open) {
    if (open == PortOpen())
        return true;
    if (!open) {
        lost_ = false;
        closeLine();
        return true;
    }
    closeLine();
    const QString path = devicePath();
    if (path.isEmpty()) {
        openFailure_ = QStringLiteral("COM%1 没有对应的串口设备").arg(number_);
        return false;
    }
    const line::EndpointParse parsed = line::endpointForDevice(path);
    if (parsed.error == line::EndpointError::TlsLines) {
        openFailure_ =
            QStringLiteral("%1 中 mbaps:// 地址之后须有 cert=文件、key=文件 和 ca=文件 三行")
                .arg(path);
        return false;
    }
    if (!parsed.endpoint) {
        openFailure_ =
            QStringLiteral(
                "%1 的第一行不是有效的地址（rtuovertcp://主机:端口 或 tcp://主机[:端口]）")
                .arg(path);
        return false;
    }
    lineName_ = parsed.endpoint->networked() ? line::endpointUrl(*parsed.endpoint) : path;
    line::LineSettings settings;
    settings.baud = baudRateOf(settings_) > 0 ? baudRateOf(settings_) : 9600;
    line_ = std::make_unique<line::Line>(*parsed.endpoint, settings);
    connect(line_.get(), &line::Line::readyRead, this, &QtCommControl::onReadyRead);
    connect(line_.get(), &line::Line::lost, this, &QtCommControl::onLost);
    connect(line_.get(), &line::Line::lineError, this, &QtCommControl::onLineError);
    connect(line_.get(), &line::Line::opened, this, &QtCommControl::onConnected);
    connect(line_.get(), &line::Line::openFailed, this, &QtCommControl::onConnectFailed);
    if (!line_->open()) {
        openFailure_ = describeOpenFailure();
        closeLine();
        return false;
    }
    if (line_->state() == line::Line::State::Connecting) {
        // The window goes on; a request made before the connection stands gets this reason.
        openFailure_ = QStringLiteral("正在连接 %1，请稍候").arg(lineName_);
        return false;
    }
    openFailure_.clear();
    return true;
}

QString QtCommControl::openFailure() const {
    return openFailure_;
}

bool QtCommControl::regainLost() {
    if (!lost_)
        return false;
    if (!PortOpen() && !(line_ && line_->state() == line::Line::State::Connecting))
        setPortOpen(true);
    if (PortOpen()) {
        lost_ = false;
        return true;
    }
    // Still away, or being connected again: the message says what happened.
    openFailure_ = lostText_;
    return false;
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
    if (count != 0 || !PortOpen())
        return;
    if (line_->bytesAvailable() > 0)
        tookBytes_ = true;
    line_->dropInput();
}

void QtCommControl::setOutBufferCount(int count) {
    if (count == 0 && PortOpen())
        line_->dropOutput();
}

void QtCommControl::setRThreshold(qint16 count) {
    rThreshold_ = count;
}

qint16 QtCommControl::RThreshold() const {
    return rThreshold_;
}

bool QtCommControl::Output(const QByteArray& bytes) {
    // The line hands the bytes straight to the driver without waiting for them to leave: the
    // window is never held for the frame's wire time.
    return PortOpen() && line_->write(bytes);
}

QByteArray QtCommControl::Input() {
    if (!PortOpen())
        return {};
    const QByteArray all = line_->readAll();
    if (!all.isEmpty()) {
        tookBytes_ = true;
        line_->settle();
    }
    return all;
}

qint16 QtCommControl::CommEvent() const {
    return commEvent_;
}

QString QtCommControl::devicePath() const {
    return line::devicePathFor(number_, settingsDir_);
}

void QtCommControl::onReadyRead() {
    arrivedDuringEvent_ = true;
    deliverEvents();
}

void QtCommControl::onLost() {
    // The next 单次 or 循环 opens it again: no port choice is needed once it is back. A TLS
    // server's refusal after the handshake is told as at open.
    lostText_ =
        line_->failure() == line::LineFailure::TlsRefused ? describeOpenFailure()
        : line_->networked()
            ? QStringLiteral("与 %1 的连接已断开（%2），请检查网络后点击单次或循环重试")
                  .arg(lineName_, line_->failureDetail())
            : QStringLiteral("串口设备 %1 已断开，请插回后点击单次或循环重试").arg(lineName_);
    openFailure_ = lostText_;
    lost_ = true;
    line_->close();
    raiseLater(CommEvDeviceLost);
}

void QtCommControl::onLineError() {
    raiseLater(CommEvLineError);
}

void QtCommControl::onConnected() {
    openFailure_.clear();
}

void QtCommControl::onConnectFailed() {
    openFailure_ = describeOpenFailure();
}

void QtCommControl::raiseLater(qint16 event) {
    lineEvents_.append(event);
    // Raised from the event loop, not from inside the line's own notification.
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

bool QtCommControl::receiveDue() {
    return rThreshold_ > 0 && PortOpen() && line_->bytesAvailable() >= rThreshold_;
}

void QtCommControl::closeLine() {
    if (line_) {
        line_->disconnect(this);
        line_->close();
    }
}

QString QtCommControl::describeOpenFailure() const {
    const QString reason = line_->failureDetail();
    switch (line_->failure()) {
    case line::LineFailure::Missing:
        return QStringLiteral("没有找到串口设备 %1").arg(lineName_);
    case line::LineFailure::NoPermission:
        return QStringLiteral(
                   "没有权限打开串口设备 %1。请把当前用户加入 dialout 组（%2），然后重新登录。")
            .arg(lineName_, platform::portAccessCommand());
    case line::LineFailure::Busy:
        return QStringLiteral("串口设备 %1 正被其他程序占用").arg(lineName_);
    case line::LineFailure::UnknownHost:
        return QStringLiteral("无法连接 %1：找不到该主机名").arg(lineName_);
    case line::LineFailure::Refused:
        return QStringLiteral("无法连接 %1：连接被拒绝，请检查端口号和服务器的 TCP 服务器模式")
            .arg(lineName_);
    case line::LineFailure::Unreachable:
        return QStringLiteral("无法连接 %1：网络或主机不可达（%2）").arg(lineName_, reason);
    case line::LineFailure::TimedOut:
        return QStringLiteral("无法连接 %1：连接超时").arg(lineName_);
    case line::LineFailure::TlsSetup:
        return QStringLiteral("无法连接 %1：TLS 证书、私钥或 CA 文件不可用（%2）")
            .arg(lineName_, reason);
    case line::LineFailure::ServerCertificate:
        return QStringLiteral("无法连接 %1：服务器的证书未通过验证（%2）").arg(lineName_, reason);
    case line::LineFailure::TlsRefused:
        return QStringLiteral("无法连接 %1：服务器拒绝了 TLS 握手，不接受本机的证书（%2）")
            .arg(lineName_, reason);
    case line::LineFailure::Dropped:
    case line::LineFailure::NoRs485: // the window asks for no RS-485 mode
    case line::LineFailure::Other:
    case line::LineFailure::None:
        break;
    }
    return line_->networked() ? QStringLiteral("无法连接 %1：%2").arg(lineName_, reason)
                              : QStringLiteral("无法打开串口设备 %1：%2").arg(lineName_, reason);
}

} // namespace tlx
