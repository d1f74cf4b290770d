#include "line/line.h"

#include "line/serial_device.h"
#include "line/tcp_device.h"

#include <QEventLoop>
#include <QMetaObject>

namespace tlx::line {
namespace {

std::unique_ptr<Device> deviceFor(const Endpoint& endpoint, const LineSettings& settings,
                                  QObject* parent) {
    if (endpoint.networked())
        return std::make_unique<TcpDevice>(endpoint, settings, parent);
    return std::make_unique<SerialDevice>(endpoint.device, settings, parent);
}

} // namespace

Line::Line(Endpoint endpoint, LineSettings settings, QObject* parent)
    : QObject(parent), endpoint_(std::move(endpoint)), settings_(settings),
      framing_(framingFor(endpoint_.transport)), device_(deviceFor(endpoint_, settings_, this)) {
    connect(device_.get(), &Device::opened, this, &Line::onDeviceOpened);
    connect(device_.get(), &Device::openFailed, this, &Line::onDeviceOpenFailed);
    device_->setArrivedHandler([this] { onArrived(); });
    connect(device_.get(), &Device::closed, this, &Line::dropConnection);
    connect(device_.get(), &Device::failed, this,
            [this] { fail(LineFailure::Dropped, device_->errorString()); });
    connect(device_.get(), &Device::refused, this,
            [this] { fail(device_->failure(), device_->failureDetail()); });
    connect(device_.get(), &Device::lineError, this, &Line::lineError);
}

Line::~Line() {
    // Errors raised while the device closes belong to nobody.
    device_->disconnect(this);
    device_->setArrivedHandler({});
}

// True also means still connecting, in which case opened() or openFailed() follows. A line that is
// already open or connecting is left untouched.
bool Line::open() {
    if (state() != State::Closed)
        return true;
    failure_ = LineFailure::None;
    failureDetail_.clear();
    received_.clear();
    reconnecting_ = false;
    startDevice();
    return state() != State::Closed;
}

bool Line::openAndWait() {
    if (!open())
        return false;
    // A serial device has its answer by now; only a pending connection needs the local event loop.
    // Other events run meanwhile, so the result is read from state() and not from the signal that
    // ended the loop.
    if (state() == State::Connecting) {
        QEventLoop loop;
        connect(this, &Line::opened, &loop, &QEventLoop::quit);
        connect(this, &Line::openFailed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return state() == State::Open;
}

void Line::startDevice() {
    // Reset before the device opens, so that half a frame from the old connection is never joined
    // to bytes from the new one.
    framing_->reset();
    idleClosed_ = false;
    if (!device_->open()) {
        failure_ = device_->failure();
        failureDetail_ = device_->failureDetail();
    }
}

void Line::onDeviceOpened() {
    if (!reconnecting_) {
        emit opened();
        return;
    }
    reconnecting_ = false;
    // Emptied before sending, so that the frame cannot go out a second time from here. It is still
    // the RTU frame, and sendFrame() wraps it anew, which gives it a new transaction id on Modbus
    // TCP.
    const QByteArray frame = std::exchange(pendingFrame_, {});
    if (!frame.isEmpty() && !sendFrame(frame))
        fail(LineFailure::Dropped, device_->errorString());
}

void Line::onDeviceOpenFailed() {
    failure_ = device_->failure();
    failureDetail_ = device_->failureDetail();
    // The user of the line was already told it was open, so a failed reconnection is reported as
    // lost() and not as openFailed().
    if (reconnecting_) {
        reconnecting_ = false;
        pendingFrame_.clear();
        awaiting_ = false;
        emit lost();
        return;
    }
    emit openFailed();
}

void Line::dropConnection() {
    // Read before close(), so that closing cannot change the words reported.
    const QString detail = device_->errorString();
    device_->close();
    if (!awaiting_) {
        // Between two exchanges: made again at the next request.
        idleClosed_ = true;
        return;
    }
    if (!answered_ && !resent_) {
        // Closed before the request reached the server, as an idle connection is.
        resent_ = true;
        reconnectWith(lastFrame_);
        return;
    }
    fail(LineFailure::Dropped, detail);
}

void Line::reconnectWith(const QByteArray& frame) {
    pendingFrame_ = frame;
    awaiting_ = true;
    reconnecting_ = true;
    startDevice();
    // Failed at once (a TLS file gone since): lost, as for a connection that was not made.
    if (device_->state() == State::Closed)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (reconnecting_)
                    onDeviceOpenFailed();
            },
            Qt::QueuedConnection);
}

// lost() comes last, when the reason is stored and the device closed, so that a slot finds the
// line in its final state.
void Line::fail(LineFailure failure, const QString& detail) {
    failure_ = failure;
    failureDetail_ = detail;
    awaiting_ = false;
    idleClosed_ = false;
    device_->close();
    emit lost();
}

// Emits nothing itself and leaves failure_ alone, so the reason for an earlier failure can still
// be read.
void Line::close() {
    reconnecting_ = false;
    idleClosed_ = false;
    awaiting_ = false;
    pendingFrame_.clear();
    received_.clear();
    device_->close();
}

Line::State Line::state() const {
    // The device is closed here, yet the line counts as open so that write() accepts the next
    // frame and connects again for it.
    if (idleClosed_)
        return State::Open;
    const State device = device_->state();
    if (!reconnecting_ || device == State::Closed)
        return device;
    // Made again for a request already written: open to the engine until it fails.
    return device == State::Open ? State::Connecting : State::Open;
}

bool Line::isOpen() const {
    return state() == State::Open;
}

bool Line::write(const QByteArray& rtuFrame) {
    // state() can say Open while a reconnection is under way, so reconnecting_ is tested too; a
    // second frame would replace the one that is waiting.
    if (state() != State::Open || reconnecting_)
        return false;
    lastFrame_ = rtuFrame;
    answered_ = false;
    resent_ = false;
    if (idleClosed_) {
        reconnectWith(rtuFrame);
        // True means accepted, not sent: the frame leaves when the device has opened.
        return true;
    }
    return sendFrame(rtuFrame);
}

bool Line::sendFrame(const QByteArray& rtuFrame) {
    const QByteArray bytes = framing_->wrap(rtuFrame);
    // Empty when the framing cannot convert the frame; nothing is then traced, written or awaited.
    if (bytes.isEmpty())
        return false;
    // Set before the write, so that a close signalled from inside it already finds the request
    // awaited.
    awaiting_ = true;
    if (trace_)
        trace_(Direction::Sent, bytes);
    return device_->write(bytes);
}

void Line::onArrived() {
    const qsizetype before = received_.size();
    pull();
    // Bytes can arrive and yield nothing, such as a late Modbus TCP reply that unwrap() drops;
    // readyRead() is then not emitted.
    if (received_.size() > before)
        emit readyRead();
}

void Line::pull() {
    const QByteArray bytes = device_->takeArrived();
    if (bytes.isEmpty())
        return;
    // Traces the bytes as they were on the device, before the framing takes them apart.
    if (trace_)
        trace_(Direction::Received, bytes);
    // Any bytes count, even ones that unwrap() drops: the server has been heard from, so the
    // request is not sent again.
    answered_ = true;
    received_ += framing_->unwrap(bytes);
    if (framing_->outOfStep())
        // Nothing more can be read from this connection; not from inside the caller's read.
        QMetaObject::invokeMethod(this, &Line::dropConnection, Qt::QueuedConnection);
}

// Pulls first, so bytes the device holds but has not yet signalled are included. What is returned
// is gone from the line.
QByteArray Line::readAll() {
    pull();
    return std::exchange(received_, {});
}

qsizetype Line::bytesAvailable() {
    pull();
    return received_.size();
}

void Line::dropInput() {
    // Through the framing, so that a Modbus TCP stream keeps its step.
    pull();
    // Cleared after the pull, which has just added the newest bytes to it.
    received_.clear();
    device_->dropInput();
}

void Line::dropOutput() {
    device_->dropOutput();
}

void Line::setBaud(int baud) {
    settings_.baud = baud;
    device_->setBaud(baud);
}

} // namespace tlx::line
