#pragma once

#include "sensor/poll_result.h"
#include "sensor/values.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <chrono>
#include <optional>
#include <utility>

// The one shape in which the board shows its stations and lines to every output: /metrics, the
// history, MQTT and the page read this and nothing else of the board's. The values stay in the
// sensor's hundredths; each output turns them into its own units once, where it writes them, by
// the rules of sensor/values.h.
namespace tlx::monitor {

using sensor::Offsets;
using sensor::PollResult;
using sensor::PollResultCount;
using sensor::Reading;

enum class StationState {
    Waiting,   // not polled yet since start
    Answering, // its last poll succeeded
    Silent,    // its last poll failed while the line was up
    LineDown,  // the line's adapter or connection is gone
};
const char* stationStateName(StationState state); // "waiting", "answering", "silent", "line_down"

// One station among every line's, as the board, the history and its file key it: its line and
// number, hashed as they are (no text made for each reading).
using StationKey = std::pair<QString, int>;
inline StationKey stationKey(const QString& line, int station) {
    return {line, station};
}

// One station as the board shows it.
struct StationView {
    QString line;
    int station = 0;
    QString name;
    QString location;
    StationState state = StationState::Waiting;
    std::optional<Reading> current;  // set only while Answering: never a stale value
    std::optional<Reading> lastGood; // the last reading taken, whatever the state since
    QDateTime silentSince;           // UTC; set while Silent or LineDown
    std::optional<Offsets> offsets;  // as last read, with their time
    std::array<quint64, PollResultCount> results{}; // exchanges by PollResult
    quint64 writes = 0; // writes the sensor acknowledged through the line's Modbus TCP server

    // It stopped answering (Silent or LineDown), since silentSince.
    bool outage() const { return state == StationState::Silent || state == StationState::LineDown; }
};

// One line as the board shows it: its load, as its poller reports it.
struct LineView {
    QString name;
    std::chrono::milliseconds interval{};
    bool open = false;                                 // its port or connection is open, polled
    std::optional<std::chrono::nanoseconds> lastRound; // the last complete round, while open
};

} // namespace tlx::monitor
