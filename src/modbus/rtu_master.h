#pragma once

#include "line/line.h"
#include "protocol/request_builder.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

namespace tlx::modbus {

// How one transaction ended.
enum class Status {
    Ok,          // the reply the request called for, CRC, station and function checked
    NoAnswer,    // no whole reply within the response time-out, on every attempt
    BadCrc,      // replies came, but none with a good CRC, on every attempt
    BadReply,    // a frame with a good CRC but another station or function code
    Exception,   // the sensor refused the request with an exception code
    PortLost,    // the port failed (the adapter was pulled) or the connection dropped; it is closed
    Interrupted, // stopped by interrupt(): the request was not sent, or a read was abandoned
};

// Whether an attempt that ended so is worth another: no whole reply, or one with a bad CRC.
bool worthRetrying(Status status);

struct Outcome {
    Status status = Status::NoAnswer;
    QByteArray reply; // the whole reply frame, CRC included, for Ok and Exception
    quint8 exceptionCode = 0;
    int attempts = 0;
};

// Per attempt, over the master's life.
struct Counters {
    int attempts = 0;
    int timeouts = 0;
    int crcErrors = 0;
};

struct MasterSettings {
    // The line's baud rate, for openLine (line_open.h) to open it at; the engine itself times
    // by the line (Line::timing()).
    int baud = 9600;
    // Empty: from the line's timing (responseTimeout in line_timing.h): the wire time at its
    // baud rate on a serial line, line::NetworkResponseTimeout over a network.
    std::optional<std::chrono::milliseconds> timeout;
    int retries = 2; // further attempts after a time-out or bad CRC
    // The least time from the end of one exchange to the next request. Empty: the line's frame
    // gap (Line::timing()), none over the network.
    std::optional<std::chrono::milliseconds> pause;
};

// A strict Modbus RTU master on an open line (a serial port, rtuovertcp:// or tcp://): one
// transaction at a time, driven by the line's signals and single-shot timers. Before each
// request it drops stale bytes and waits for the line to stay silent for the pause; a reply
// counts only when its length, CRC, station and function code fit the request and it is whole
// before the time-out. After a time-out an RTU line is held for as long again, so that the late
// reply is dropped with the stale bytes; over Modbus TCP the transaction id drops it.
// It speaks RTU frames on every transport: over Modbus TCP the line turns them into ADUs and a
// reply back into an RTU frame whose CRC the line computed (line::rtuFromAdu), so there the CRC
// check proves nothing about the wire.
class RtuMaster : public QObject {
    Q_OBJECT
public:
    RtuMaster(line::Line& line, const MasterSettings& settings, QObject* parent = nullptr);

    // Starts a transaction; false when one is running or the port is closed. finished() follows.
    // retries, when given, stands for the settings' retries in this transaction only.
    bool submit(const protocol::Request& request, std::optional<int> retries = std::nullopt);
    bool busy() const { return state_ != State::Idle; }

    // Sends nothing more, now or later: a transaction not yet on the line and a read waiting
    // for its reply end as Interrupted at once; a write sent is waited out, without retries,
    // so that its outcome is known. Every later submit ends as Interrupted.
    void interrupt();
    bool interrupted() const { return interrupted_; }

    std::chrono::milliseconds responseTimeout(const protocol::Request& request) const;
    std::chrono::microseconds pause() const;
    int retries() const { return settings_.retries; }
    // How long one attempt of the request may keep the line from now: the pause before it, its
    // time-out and, on a line that cannot tell a late reply, the hold after it.
    std::chrono::microseconds longestAttempt(const protocol::Request& request) const;
    const Counters& counters() const { return counters_; }

signals:
    void finished(const tlx::modbus::Outcome& outcome);
    void portLost();

private:
    enum class State { Idle, Quieting, Waiting };
    using Clock = std::chrono::steady_clock;

    void startAttempt();
    void send();
    void armResponseTimer(Clock::time_point now);
    void onResponseTimer();
    void onReadyRead();
    void onLineLost();
    void judge(bool lineSilent);
    void failAttempt(Status status);
    void finish(Status status, const QByteArray& reply = {}, quint8 exceptionCode = 0);

    line::Line& line_;
    MasterSettings settings_;
    State state_ = State::Idle;
    protocol::Request request_;
    QByteArray frame_;                     // the request, sealed
    std::chrono::milliseconds timeout_{0}; // the running attempt's
    QByteArray received_;
    int attempt_ = 0;
    int retries_ = 0; // the running transaction's
    bool interrupted_ = false;
    Counters counters_;
    // The line is busy until this moment, then must stay silent for the frame gap.
    Clock::time_point lineBusyUntil_{};
    // The moment the running attempt's reply must be whole.
    Clock::time_point deadline_{};
    // When responseTimer_ fires, if it runs.
    Clock::time_point responseDue_{};
    // The latest moment the request goes out, however noisy the line.
    Clock::time_point quietLimit_{};
    QTimer gapTimer_;
    QTimer responseTimer_;
    QTimer silenceTimer_;
};

} // namespace tlx::modbus
