#pragma once

#include "line/line.h"
#include "modbus/rtu_master.h"
#include "monitor/monitor_config.h"
#include "monitor/station_board.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <vector>

namespace tlx::monitor {

// Polls the stations of one line, one request at a time, read-only: at each tick of its interval
// a round reads the readings of every station that is due, and the offsets of those whose offsets
// are older than an hour. A station failing polls in a row is tried less often (backoff.h). A line
// whose adapter vanished is reopened once a second. Results go to the board.
class LinePoller : public QObject {
    Q_OBJECT
public:
    // configDir holds ports/comN, which map COM names to devices as for the window.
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

    bool openPort();
    void tick();
    void startRound();
    void pollNext();
    void submit(const protocol::Request& request);
    void onFinished(const modbus::Outcome& outcome);
    void takeReadings(Station& station, const modbus::Outcome& outcome);
    void takeOffsets(Station& station, const modbus::Outcome& outcome);
    void endRound();
    void lineLost();
    void tryReopen();

    LineConfig line_;
    QString device_;
    StationBoard& board_;
    line::Line port_;
    modbus::RtuMaster master_;
    QTimer roundTimer_;
    QTimer reopenTimer_;
    std::vector<Station> stations_;
    std::size_t next_ = 0;
    Step step_ = Step::Readings;
    bool inRound_ = false;
    bool tickMissed_ = false;
    bool down_ = false;
    QString lastOpenProblem_;
};

} // namespace tlx::monitor
