#pragma once

#include "line/device.h"
#include "line/endpoint.h"
#include "line/framing.h"
#include "line/line_failure.h"
#include "line/wire_timing.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

namespace tlx::line {

enum class Direction { Sent, Received };
// Every block of bytes as it goes onto the device or comes off it, headers included.
using TraceSink = std::function<void(Direction, const QByteArray&)>;

// One line to the sensors: a device (device.h: a serial device, or a TCP connection for
// rtuovertcp://, tcp:// and, over TLS, mbaps://) and the framing of its transport. Above it
// everything is RTU frames, station and CRC included.
// A connection the server closed while no reply was awaited (a gateway's idle time-out) is made
// again, silently, when the next frame is written. One that closes after a request went out but
// before any byte came back is made again once and the request sent again (the server had
// closed it as idle before the request reached it). Any other drop is reported by lost().
class Line : public QObject {
    Q_OBJECT
public:
    using State = Device::State;

    Line(Endpoint endpoint, LineSettings settings, QObject* parent = nullptr);
    ~Line() override;

    const Endpoint& endpoint() const { return endpoint_; }
    bool networked() const { return endpoint_.networked(); }

    // A serial port opens at once; a connection is made in the background and opened() or
    // openFailed() follows. False when it failed at once.
    bool open();
    // open() and, for a connection, a local event loop until it is made or failed.
    bool openAndWait();
    void close();

    State state() const;
    // Open, or closed by the server while idle and made again at the next write.
    bool isOpen() const;
    LineFailure failure() const { return failure_; }
    // The system's own words for the failure, for a detail text.
    QString failureDetail() const { return failureDetail_; }
    // What the device was asked at its last open beyond its settings, and what it answered.
    QList<DeviceNote> deviceNotes() const { return device_->notes(); }

    // One RTU frame; false when the line is closed or the device refused it.
    bool write(const QByteArray& rtuFrame);
    // The RTU bytes received so far, those the device holds included: a device does not signal
    // again while a slot of its readyRead runs a nested event loop.
    QByteArray readAll();
    qsizetype bytesAvailable();
    // Drops what was received and what the device still holds: stale bytes.
    void dropInput();
    void dropOutput();
    // The exchange is over: a connection closed from now on was idle.
    void settle() { awaiting_ = false; }

    void setBaud(int baud);
    void setTrace(TraceSink sink) { trace_ = std::move(sink); }

    // The device's timing: the frame gap a request must follow (a serial line's 3.5 characters,
    // none over the network), the wire time of its bytes, the reply's turnaround.
    WireTiming timing() const { return device_->timing(); }
    // Whether the framing tells a late reply to an earlier request from the awaited one (Modbus
    // TCP's transaction id); RTU bytes cannot, so a line is held after a time-out instead.
    bool dropsLateReplies() const { return framing_->dropsLateReplies(); }

signals:
    void opened();
    void openFailed();
    void readyRead();
    // The device went away or the connection dropped while a reply was awaited; it is closed.
    void lost();
    // A line error that leaves the device open (framing, parity, overrun).
    void lineError();

private:
    void startDevice();
    void onDeviceOpened();
    void onDeviceOpenFailed();
    void onArrived();
    // Takes what the device holds through the framing.
    void pull();
    bool sendFrame(const QByteArray& rtuFrame);
    void fail(LineFailure failure, const QString& detail);
    void dropConnection();
    void reconnectWith(const QByteArray& frame);

    Endpoint endpoint_;
    LineSettings settings_;
    std::unique_ptr<Framing> framing_;
    std::unique_ptr<Device> device_;
    QByteArray received_;
    // A frame written while the connection is made again, sent once it is.
    QByteArray pendingFrame_;
    // The last request, sent again once on a new connection when the old one closed unanswered.
    QByteArray lastFrame_;
    bool answered_ = false;
    bool resent_ = false;
    bool awaiting_ = false;
    bool idleClosed_ = false;
    bool reconnecting_ = false;
    LineFailure failure_ = LineFailure::None;
    QString failureDetail_;
    TraceSink trace_;
};

} // namespace tlx::line
