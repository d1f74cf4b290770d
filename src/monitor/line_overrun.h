#pragma once

#include "monitor/monitor_config.h"
#include "sensor/round_poller.h"

#include <QObject>

#include <chrono>
#include <deque>

namespace tlx::monitor {

// Watches a line's rounds against its interval. Once the median of the last RoundsWatched
// rounds outlasts it, the log says so once, with the measured time per exchange against the
// wire time and the likely cause (stations not answering, replies held back by an adapter, or
// more stations than the baud rate allows); once the median is back under RecoveredBelow of the
// interval, the log says that too. The median, so that one long round (the hourly offsets, one
// station's time-out) says nothing, and jitter around the interval does not repeat the message.
class LineOverrun : public QObject {
    Q_OBJECT
public:
    static constexpr size_t RoundsWatched = 5;
    static constexpr double RecoveredBelow = 0.9;

    LineOverrun(const LineConfig& line, sensor::RoundPoller& rounds, QObject* parent = nullptr);

private:
    struct Round {
        std::chrono::nanoseconds duration{0};
        int exchanges = 0;
        int silent = 0; // polls that waited out their time-out
    };

    void onRoundEnded(std::chrono::nanoseconds duration);
    void report(std::chrono::nanoseconds median) const;

    LineConfig line_;
    sensor::RoundPoller& rounds_;
    Round current_; // the round in flight
    std::deque<Round> last_;
    bool reported_ = false;
};

} // namespace tlx::monitor
