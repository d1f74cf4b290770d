#pragma once

#include "modbus/line_open.h"
#include "monitor/monitor_config.h"
#include "monitor/station_board.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <vector>

namespace tlx::monitor {

// Polls the stations of one line, one request at a time, read-only: at each tick of its interval
// a round reads the readings of every station that is due, and the offsets of those whose offsets
// are older than an hour. A station failing polls in a row is tried less often (backoff.h). The
// line is a serial port, a serial device server (rtuovertcp://) or a Modbus TCP gateway (tcp://);
// one that would not open, or whose adapter or connection went away, is opened again once a
// second, a connection in the background. Results go to the board.
class LinePoller : public QObject {
    Q_OBJECT
public:
    // configDir holds ports/comN, which map COM names to devices or URLs as for the window.
    LinePoller(const LineConfig& line, const QString& configDir, StationBoard& board,
               QObject* parent = nullptr);

    void start();

    const LineConfig& line() const { return line_; }

private:
    using Clock = std::chrono::steady_clock;

    struct Station {
        int number = 0;
        QString label; // "3 (Office)" in messages
        int failures = 0;
        Clock::time_point nextTry{};
        Clock::time_point offsetsDue{};
    };
    enum class Step { Readings, Offsets };

    void tryOpen();
    void onOpened();
    void onOpenFailed();
    void opened();
    void openFailed(const QString& problem);
    // "COM3 (tcp://10.0.4.20:502)", or the port as configured when that is what it reaches.
    QString where() const;
    void tick();
    void startRound();
    void pollNext();
    void submit(const protocol::Request& request);
    void onFinished(const modbus::Outcome& outcome);
    void takeReadings(Station& station, const modbus::Outcome& outcome);
    void takeOffsets(Station& station, const modbus::Outcome& outcome);
    void endRound();
    void lineLost();

    LineConfig line_;
    QString configDir_;
    StationBoard& board_;
    // The line and its engine, from the first time the port names an endpoint.
    modbus::OpenedLine link_;
    QTimer roundTimer_;
    QTimer reopenTimer_;
    std::vector<Station> stations_;
    std::size_t next_ = 0;
    Step step_ = Step::Readings;
    bool inRound_ = false;
    Clock::time_point roundStart_{};
    bool tickMissed_ = false;
    bool polling_ = false;    // the line is open and rounds run
    bool connecting_ = false; // a connection is being made in the background
    bool down_ = false;       // the board shows the line down
    QString lastOpenProblem_;
};

} // namespace tlx::monitor
