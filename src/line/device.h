#pragma once

#include "line/line_failure.h"
#include "line/wire_timing.h"
#include "platform/serial_tuning.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tlx::line {

// How long a connection to a server may take before it counts as failed.
constexpr std::chrono::seconds ConnectTimeout{3};

// RS-485 direction control by RTS, for a serial line's transceiver.
using Rs485 = platform::Rs485;

struct LineSettings {
    // The serial line's rate. Over the network the server sets its serial side's itself: there
    // it only says how long bytes that form no reply wait for more (WireTiming::silence).
    int baud = 9600;
    // A serial device for this process alone: another opening of the same device, under any
    // name (a link and the device it points to), finds it Busy.
    bool exclusive = false;
    std::chrono::milliseconds connectTimeout{ConnectTimeout};
    // Serial lines only: the port's driver switches the transceiver; a port that cannot is
    // refused at open (LineFailure::NoRs485).
    std::optional<Rs485> rs485;
    // Also find out at open, changing nothing, what the device could do (doctor): noted.
    bool examine = false;
};

// What the device answered at open to a request beyond its settings, for --trace and doctor.
struct DeviceNote {
    QString key; // "low-latency", "rs485"
    platform::TuningAnswer answer = platform::TuningAnswer::Unsupported;
    QString text; // the request and the answer, one clause
};

// What carries a line's bytes: a serial device (serial_device.h) or a TCP connection to a
// server (tcp_device.h). It moves bytes and says what failed; the line above it keeps the
// framing, the trace and when to connect again.
class Device : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Connecting, Open };

    using QObject::QObject;

    // A serial device opens at once and answers; a connection is made in the background, and
    // opened() or openFailed() follows. False when it failed at once: see failure().
    virtual bool open() = 0;
    // Closes without a signal; perhaps from inside one of the device's own signals.
    virtual void close() = 0;
    virtual State state() const = 0;
    // The bytes onto the device: false when it refused them.
    virtual bool write(const QByteArray& bytes) = 0;
    // What arrived and was not taken yet; empty when closed.
    virtual QByteArray takeArrived() = 0;
    // Drops what the driver still holds to be read, or to be sent.
    virtual void dropInput() {}
    virtual void dropOutput() {}
    virtual void setBaud(int) {}
    virtual WireTiming timing() const = 0;
    // The system's words for the last error.
    virtual QString errorString() const = 0;
    // What the last open asked of the device and how it answered.
    virtual QList<DeviceNote> notes() const { return {}; }

    // Called whenever bytes arrived, for takeArrived(): the line's handler, called straight
    // rather than through a signal, as a reply's first step up.
    void setArrivedHandler(std::function<void()> handler) { arrived_ = std::move(handler); }

    // Why the last open() or connection failed.
    LineFailure failure() const { return failure_; }
    QString failureDetail() const { return failureDetail_; }

signals:
    void opened();
    void openFailed();
    // The far side closed the connection: it may be made again.
    void closed();
    // The device went away for good (an adapter pulled out); close() follows from the line.
    void failed();
    // The server ended a connection it had let be made, before any reply: a TLS server that does
    // not take our certificate says so only after the handshake under TLS 1.3. failure() says
    // why; close() follows from the line.
    void refused();
    // A line error that leaves the device open (framing, parity, overrun).
    void lineError();

protected:
    void setFailure(LineFailure failure, const QString& detail) {
        failure_ = failure;
        failureDetail_ = detail;
    }
    void arrived() const {
        if (arrived_)
            arrived_();
    }

private:
    std::function<void()> arrived_;
    LineFailure failure_ = LineFailure::None;
    QString failureDetail_;
};

} // namespace tlx::line
