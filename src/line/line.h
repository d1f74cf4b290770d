#pragma once

#include "line/endpoint.h"
#include "line/framing.h"
#include "platform/serial_port.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace tlx::line {

// Why a line would not open, or went away.
enum class LineFailure {
    None,
    Missing,      // no such serial device
    NoPermission, // the user may not read and write it
    Busy,         // another program holds it
    UnknownHost,  // the name does not resolve
    Refused,      // nothing listens on that port
    Unreachable,  // no route to the host
    TimedOut,     // the connection was not made within the connect time-out
    Dropped,      // the connection or the device went away
    Other,        // see failureDetail()
};

// Why a line would not open or went away: the one text of every program for each failure, a
// clause to follow the port's name and a colon ("cannot open /dev/ttyUSB0: it is in use by
// another program"), translated where the program installs a translator (context "Line");
// written in line_failure_text.cpp. detail: the system's own words (Line::failureDetail()), for
// the failures that have none of their own; holders: who holds a busy port, when known
// ("minicom (pid 456)"). Empty for None.
QString lineFailureText(LineFailure failure, const QString& detail, const QString& holders = {});

// The failure's name in JSON: "ok", "missing", "no-permission", "busy", "unknown-host",
// "refused", "unreachable", "timed-out", "dropped", "error".
QString lineFailureName(LineFailure failure);

// How long a connection to a server may take before it counts as failed.
constexpr std::chrono::seconds ConnectTimeout{3};

struct LineSettings {
    int baud = 9600; // serial lines only: over the network it is the server's setting
    // A serial device for this process alone: another opening of the same device, under any
    // name (a link and the device it points to), finds it Busy.
    bool exclusive = false;
    std::chrono::milliseconds connectTimeout{ConnectTimeout};
};

enum class Direction { Sent, Received };
// Every block of bytes as it goes onto the device or comes off it, headers included.
using TraceSink = std::function<void(Direction, const QByteArray&)>;

// One line to the sensors: a device (a serial port, or QTcpSocket for rtuovertcp:// and tcp://)
// and the framing of its transport. Above it everything is RTU frames, station and CRC included.
// A connection the server closed while no reply was awaited (a gateway's idle time-out) is made
// again, silently, when the next frame is written. One that closes after a request went out but
// before any byte came back is made again once and the request sent again (the server had
// closed it as idle before the request reached it). Any other drop is reported by lost().
class Line : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Connecting, Open };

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

signals:
    void opened();
    void openFailed();
    void readyRead();
    // The device went away or the connection dropped while a reply was awaited; it is closed.
    void lost();
    // A line error that leaves the device open (framing, parity, overrun).
    void lineError();

private:
    bool openSerial();
    void connectSocket();
    void discardSocket();
    void onConnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onSerialError(platform::SerialPort::SerialPortError error);
    void onReadyRead();
    // Takes what the device holds through the framing.
    void pull();
    bool sendFrame(const QByteArray& rtuFrame);
    bool writeRaw(const QByteArray& bytes);
    void fail(LineFailure failure, const QString& detail);
    void dropConnection();
    void reconnectWith(const QByteArray& frame);

    Endpoint endpoint_;
    LineSettings settings_;
    std::unique_ptr<Framing> framing_;
    std::unique_ptr<platform::SerialPort> serial_;
    std::unique_ptr<QTcpSocket> socket_;
    QTimer connectTimer_;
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
