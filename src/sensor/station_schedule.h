#pragma once

#include <QList>

#include <chrono>
#include <optional>
#include <vector>

namespace tlx::sensor {

// Which station a round asks next, and whether it is worth a retry. Without back-off every
// station is asked every round with the line's retries. With back-off a station that stopped
// answering is asked once per round without retry, behind the stations that answer, and from
// BackoffAfterFailures failures on only when its back-off period is over, at most one such probe
// per round: a dead sensor costs its line one time-out per back-off period. No clock of its own:
// the caller says when it is.
class StationSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Turn {
        qsizetype index = 0; // in the stations given
        int station = 0;
        bool once = false;  // one attempt, no retry
        bool waits = false; // it failed its last poll: asked behind the round's live stations
    };

    StationSchedule(const QList<int>& stations, std::chrono::milliseconds interval, bool backoff);

    void startRound();
    // The next station of the round, or nothing when the round is over.
    std::optional<Turn> next(TimePoint now);
    // The end of the turn just given.
    void record(const Turn& turn, bool answered, TimePoint now);
    // After the line was gone: every station is due again at once, none is forgotten, and the
    // next round asks all of them, backed off or not (each failing one once, without retry).
    void makeAllDue();

    // The stations after the turn just given that this round has not asked yet.
    QList<int> notAskedAfter(const Turn& turn) const;

private:
    struct Station {
        int number = 0;
        int failures = 0; // polls in a row
        TimePoint nextTry{};
    };

    std::vector<Station> stations_;
    std::chrono::milliseconds interval_;
    bool backoff_ = false;
    qsizetype position_ = 0;
    bool probed_ = false;    // this round's one probe of a backed-off station was given
    bool allDue_ = false;    // the next round asks every station: the line has just come back
    bool askingAll_ = false; // this round does
};

} // namespace tlx::sensor
