#pragma once

#include "line/line.h"
#include "modbus/request_queue.h"
#include "modbus/rtu_master.h"
#include "sensor/poll_result.h"
#include "sensor/station_schedule.h"
#include "sensor/values.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tlx::sensor {

struct PollPlan {
    std::chrono::milliseconds interval{1000};
    QList<int> stations;
    bool backoff = false; // a station that stopped answering is tried less often
    // A read is one attempt: its retries, and the tries of stations that failed their last poll,
    // wait until the round's live stations are read and go while they fit in the interval; the
    // rest wait for the next round, behind its live stations. Else a round is one station after
    // the other, each with its retries.
    bool retriesBehind = false;
    // Also read each station's offsets this often, after a good reading. Empty: never.
    std::optional<std::chrono::milliseconds> offsetsEvery;
    // Rounds begin on the interval's boundaries of the steady clock, which every poller of the
    // process shares: lines polled by one thread ask and hear at about the same moments, and
    // one wake-up of that thread serves several of them.
    bool onSharedBeat = false;
};

// The line and its engine as the poller uses them; no line while the port names no endpoint yet.
struct PollLink {
    line::Line* line = nullptr;
    modbus::RequestQueue* queue = nullptr; // the line's turns, shared with other submitters
    line::EndpointError endpointError = line::EndpointError::None;
};

// One poll of one station.
struct StationPoll {
    int station = 0;
    PollResult result = PollResult::Ok;
    std::optional<Reading> reading; // only for Ok, taken at `taken`
    QDateTime asked;                // UTC, when the request was handed to the engine
    QDateTime taken;                // UTC, when the poll ended
};

// Why the line would not open.
struct OpenProblem {
    line::EndpointError endpointError = line::EndpointError::None; // the port names no endpoint
    line::LineFailure failure = line::LineFailure::None;
    QString detail; // the system's own words
};

// Rounds over a line's stations at each tick of the interval, one request at a time, for both
// tlx3097-cli log and tlx3097-monitor: a round that outlasts the interval delays the next one,
// never overlaps it; a line that would not open, or whose adapter or connection went away, is
// opened again once a second (a connection attempt is waited out). Readings leave as the
// sensor gives them, in hundredths. With PollPlan::retriesBehind, the first of the attempts that
// waited goes in any round that no attempt has failed yet, even past the interval, so that a dead
// station still comes to its back-off on a line with no time to spare.
class RoundPoller : public QObject {
    Q_OBJECT
public:
    // Makes the line and its engine at the first try to open; later tries reopen that line.
    // What it returns lives as long as the poller.
    using LinkMaker = std::function<PollLink()>;

    RoundPoller(const PollPlan& plan, LinkMaker makeLink, QObject* parent = nullptr);

    // Opens the line (unless open) and polls.
    void start();
    // No further round or reopening; a transaction in flight still ends with its signal.
    void halt();
    bool inRound() const { return inRound_; }
    // The sensor of station answers at address now (its address was changed): the rounds ask
    // it there, and its polls still carry the station.
    void readdress(int station, int address);
    // Reads the station's offsets after its next good reading (they were written).
    void readOffsetsSoon(int station);
    // Where the station's sensor answers, and the station whose sensor answers at address.
    int addressOf(int station) const;
    std::optional<int> stationAt(int address) const;
    const PollLink& link() const { return link_; }

signals:
    void polled(const tlx::sensor::StationPoll& poll);
    void offsetsRead(int station, const tlx::sensor::Offsets& offsets);
    // A round over (or cut short by the line's loss), with how long it took.
    void roundEnded(std::chrono::nanoseconds duration);
    void roundStarted();
    // A tick while the line is gone: the round that could not run.
    void roundMissed();
    void opened();
    void openFailed(const tlx::sensor::OpenProblem& problem);
    // The line went away; unpolled: the stations of the round in flight not asked yet, and those
    // whose poll waited for another attempt.
    void lost(const QList<int>& unpolled);
    // The engine was interrupted (a stop request): the round in flight is abandoned.
    void interrupted();

private:
    using Clock = std::chrono::steady_clock;
    enum class Step { Readings, Offsets };

    void tryOpen();
    void onOpened();
    void onOpenFailed();
    void becameOpen();
    void failedToOpen();
    void tick();
    void armTick();
    void startRound();
    void pickNext();
    bool fits(const StationSchedule::Turn& turn) const;
    bool isWaiting(int station) const;
    void askNext();
    void submit(const protocol::Request& request, std::optional<int> retries);
    void onFinished(const modbus::Outcome& outcome);
    void takeReadings(const modbus::Outcome& outcome);
    void takeOffsets(const modbus::Outcome& outcome);
    void endRound();
    void lineLost();

    PollPlan plan_;
    LinkMaker makeLink_;
    PollLink link_;
    std::unique_ptr<modbus::Submitter> submitter_; // the rounds' turns on link_'s queue
    StationSchedule schedule_;
    std::vector<Clock::time_point> offsetsDue_;
    QHash<int, int> addresses_; // stations whose sensor answers at another address
    int askedAddress_ = 0;      // of the request in flight
    QTimer roundTimer_{this};
    QTimer reopenTimer_{this};
    // A poll whose next attempt waits behind the round's live stations.
    struct Waiting {
        StationSchedule::Turn turn;
        int retriesLeft = 0;
        QDateTime asked; // its first attempt's; null before that
    };
    std::deque<Waiting> waiting_; // in the order they came, across rounds
    std::optional<StationSchedule::Turn> turn_;
    int retriesLeft_ = 0; // of turn_'s poll
    Step step_ = Step::Readings;
    QDateTime asked_;          // when turn_'s poll was first handed to the engine
    bool liveAsked_ = false;   // the round has asked its live stations
    bool waitedAsked_ = false; // the round has asked one that waited
    bool failedInRound_ = false;
    Clock::time_point roundStart_{};
    bool inRound_ = false;
    bool tickMissed_ = false;
    bool polling_ = false;    // the line is open and rounds run
    bool connecting_ = false; // a connection is being made in the background
    bool halted_ = false;
};

} // namespace tlx::sensor
