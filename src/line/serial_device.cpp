#include "line/serial_device.h"

#include "platform/port_descriptor.h"
#include "platform/port_inventory.h"

#include <QCoreApplication>

namespace tlx::line {
namespace {

using platform::TuningAnswer;

QString lowLatencyText(const platform::LowLatencyAnswer& answer) {
    QString text;
    switch (answer.answer) {
    case TuningAnswer::Done:
        text = QCoreApplication::translate("Line", "low latency asked of the driver: granted");
        break;
    case TuningAnswer::Unsupported:
        text = QCoreApplication::translate(
                   "Line", "low latency asked of the driver: the device does not know the "
                           "request (%1)")
                   .arg(answer.detail);
        break;
    case TuningAnswer::Failed:
        text = QCoreApplication::translate("Line", "low latency asked of the driver: refused (%1)")
                   .arg(answer.detail);
        break;
    }
    if (answer.latencyTimerMs)
        text += QCoreApplication::translate("Line", "; the adapter's latency timer is %1 ms")
                    .arg(*answer.latencyTimerMs);
    return text;
}

QString rs485OnText(const Rs485& rs485) {
    return QCoreApplication::translate(
               "Line", "RS-485 direction by RTS: on, RTS %1 while sending, switched %2 ms before "
                       "and %3 ms after")
        .arg(rs485.rtsOnSend ? QCoreApplication::translate("Line", "high")
                             : QCoreApplication::translate("Line", "low"))
        .arg(rs485.delayBefore.count())
        .arg(rs485.delayAfter.count());
}

QString rs485SupportText(const platform::Rs485Answer& answer) {
    switch (answer.answer) {
    case TuningAnswer::Done:
        return QCoreApplication::translate("Line",
                                           "RS-485 direction by RTS: the driver has it (off)");
    case TuningAnswer::Unsupported:
        return QCoreApplication::translate("Line", "RS-485 direction by RTS: the driver has none "
                                                   "(%1); the adapter switches by itself, if at "
                                                   "all")
            .arg(answer.detail);
    case TuningAnswer::Failed:
        break;
    }
    return QCoreApplication::translate("Line", "RS-485 direction by RTS: could not be asked (%1)")
        .arg(answer.detail);
}

} // namespace

SerialDevice::SerialDevice(QString path, const LineSettings& settings, QObject* parent)
    : Device(parent), path_(std::move(path)), baud_(settings.baud), timing_(serialTiming(baud_)),
      exclusive_(settings.exclusive), rs485_(settings.rs485), examine_(settings.examine) {}

SerialDevice::~SerialDevice() {
    // Errors raised while the port closes belong to nobody.
    if (port_)
        port_->disconnect(this);
}

bool SerialDevice::open() {
    if (!port_) {
        port_ = std::make_unique<platform::SerialPort>();
        connect(port_.get(), &platform::SerialPort::readyRead, this, [this] { arrived(); });
        connect(port_.get(), &platform::SerialPort::errorOccurred, this, &SerialDevice::onError);
    }
    notes_.clear();
    platform::SerialPort& port = *port_;
    port.setPortName(path_);
    port.setBaudRate(baud_);
    platform::setEightNoneOne(port);
    const QSignalBlocker quiet(port);
    if (port.open(QIODevice::ReadWrite)) {
        // QSerialPort locks the name it was given; a link and the device it points to are two
        // names of one line. A lock on the open device itself holds whatever the name.
        if (exclusive_ && !platform::holdExclusively(port.handle())) {
            port.close();
            setFailure(LineFailure::Busy, {});
            return false;
        }
        if (tune())
            return true;
        port.close();
        return false;
    }
    LineFailure failure = LineFailure::Other;
    switch (port.error()) {
    case platform::SerialPort::DeviceNotFoundError:
        failure = LineFailure::Missing;
        break;
    case platform::SerialPort::PermissionError:
        failure = platform::accessDenied(path_) ? LineFailure::NoPermission : LineFailure::Busy;
        break;
    default:
        failure = platform::deviceExists(path_) ? LineFailure::Other : LineFailure::Missing;
        break;
    }
    setFailure(failure, port.errorString());
    port.clearError();
    return false;
}

bool SerialDevice::tune() {
    const qintptr handle = port_->handle();
    if (rs485_) {
        // First, so that a port refused for it was asked nothing else.
        const platform::Rs485Answer answer = platform::enableRs485(handle, *rs485_);
        if (answer.answer != TuningAnswer::Done) {
            setFailure(LineFailure::NoRs485, answer.detail);
            return false;
        }
        notes_.append({QStringLiteral("rs485"), answer.answer, rs485OnText(*rs485_)});
    } else if (examine_) {
        const platform::Rs485Answer answer = platform::rs485Support(handle);
        notes_.append({QStringLiteral("rs485"), answer.answer, rs485SupportText(answer)});
    }
    // A USB adapter otherwise holds a reply's bytes until its latency timer runs out.
    const platform::LowLatencyAnswer lowLatency = platform::requestLowLatency(handle);
    notes_.prepend({QStringLiteral("low-latency"), lowLatency.answer, lowLatencyText(lowLatency)});
    return true;
}

void SerialDevice::close() {
    if (port_ && port_->isOpen()) {
        const QSignalBlocker quiet(*port_);
        port_->close();
    }
}

Device::State SerialDevice::state() const {
    return port_ && port_->isOpen() ? State::Open : State::Closed;
}

bool SerialDevice::write(const QByteArray& bytes) {
    qsizetype done = 0;
    // Straight to the driver when nothing waits in the port's own buffer: its write path would
    // send on the event loop's next pass and wake the loop twice more for each request.
    if (port_->bytesToWrite() == 0) {
        const std::optional<qsizetype> written = platform::writeAtOnce(port_->handle(), bytes);
        if (!written)
            return false;
        if (*written == bytes.size())
            return true;
        done = *written;
    }
    return port_->write(bytes.mid(done)) == bytes.size() - done;
}

QByteArray SerialDevice::takeArrived() {
    if (!port_ || !port_->isOpen())
        return {};
    const qint64 available = port_->bytesAvailable();
    if (available <= 0)
        return {};
    // Just what is there: readAll() grows its result by a whole chunk to look for more.
    return port_->read(available);
}

void SerialDevice::dropInput() {
    // Flushing waits for the line discipline's worker: only when the driver holds bytes.
    if (port_ && port_->isOpen() && platform::bytesWaiting(port_->handle()) != 0)
        port_->clear(platform::SerialPort::Input);
}

void SerialDevice::dropOutput() {
    if (port_ && port_->isOpen())
        port_->clear(platform::SerialPort::Output);
}

void SerialDevice::setBaud(int baud) {
    baud_ = baud;
    timing_ = serialTiming(baud);
    if (port_)
        port_->setBaudRate(baud);
}

QString SerialDevice::errorString() const {
    return port_ ? port_->errorString() : QString();
}

void SerialDevice::onError(platform::SerialPort::SerialPortError error) {
    using Port = platform::SerialPort;
    if (error == Port::NoError || error == Port::TimeoutError || !port_->isOpen())
        return;
    if (error == Port::ReadError && platform::lineStillThere(port_->handle())) {
        // A read that found the bytes already dropped; the line itself is fine.
        port_->clearError();
        return;
    }
    if (error == Port::ReadError || error == Port::ResourceError) {
        // A vanished device repeats its error forever while the port stays open: the line
        // closes it at once.
        emit failed();
        return;
    }
    emit lineError();
}

} // namespace tlx::line
