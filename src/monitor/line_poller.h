#pragma once

#include "modbus/line_open.h"
#include "monitor/line_forwards.h"
#include "monitor/monitor_config.h"
#include "monitor/station_board.h"
#include "sensor/round_poller.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <chrono>
#include <optional>

namespace tlx::monitor {

// Polls the stations of one line on the one round poller (sensor/round_poller.h):
// the readings of every station that is due at each tick of its interval, the offsets of those
// whose offsets are older than an hour; a station that stopped answering is tried less often.
// The line is a serial port, a serial device server (rtuovertcp://) or a Modbus TCP gateway
// (tcp://). Results go to the board's feed, from whichever thread the poller runs on, and to
// the log. It writes nothing itself; the requests of other masters reach the line through
// forward(), between its own exchanges.
class LinePoller : public QObject {
    Q_OBJECT
public:
    // configDir holds ports/comN, which map COM names to devices or URLs as for the window.
    // The board takes the results through its feed; it stays on the thread that made it.
    LinePoller(const LineConfig& line, const QString& configDir, StationBoard& board,
               QObject* parent = nullptr);

    void start();
    // The same line polled alike (samePolling) with other names or locations: the log's labels
    // follow; the poller, its rounds and its stations' back-off go on. On the poller's thread.
    void relabel(const LineConfig& line);

    const LineConfig& line() const { return line_; }

    // Another master's request, between the exchange on the wire and the rest of the round
    // (LineForwards). On the poller's thread; done runs there. Once the sensor acknowledged an
    // address change, the rounds ask it at its new address before any other request goes out;
    // once it acknowledged a calibration write, its offsets are read again after its next poll.
    void forward(const protocol::Request& request, std::optional<int> retries,
                 LineForwards::Done done);

private:
    sensor::PollLink makeLink();
    void makeLabels();
    void onPolled(const sensor::StationPoll& poll);
    void onOpened();
    void onOpenFailed(const sensor::OpenProblem& problem);
    void onLost();
    void postLineDown(bool down);
    // The line opened (no round yet) or completed a round of that duration.
    void postLineState(std::optional<std::chrono::nanoseconds> lastRound);
    // "COM3 (tcp://10.0.4.20:502)", or the port as configured when that is what it reaches.
    QString where() const;

    LineConfig line_;
    QString configDir_;
    BoardFeed& feed_;
    // The line and its engine, from the first time the port names an endpoint.
    modbus::OpenedLine link_;
    sensor::RoundPoller rounds_;
    // A child, as rounds_ is, so that it moves to the poller's thread with it: the rounds'
    // signals reach it there, and the requests it forwards go out and end on the engine's thread.
    LineForwards forwards_;
    QHash<int, QString> labels_; // "3 (Office)" in messages
    QSet<int> silent_;           // stations whose last poll failed, as the log said
    bool down_ = false;          // the board shows the line down
    QString lastOpenProblem_;
};

} // namespace tlx::monitor
