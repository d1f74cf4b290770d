#pragma once

#include "monitor/monitor_config.h"
#include "sensor/poll_result.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace tlx::monitor {

using sensor::PollResult;
using sensor::PollResultCount;
using sensor::pollResultName;

enum class StationState {
    Waiting,   // not polled yet since start
    Answering, // its last poll succeeded
    Silent,    // its last poll failed while the line was up
    LineDown,  // the line's adapter or connection is gone
};
const char* stationStateName(StationState state); // "waiting", "answering", "silent", "line_down"

struct Reading {
    double temperatureCelsius = 0;
    double humidityPercent = 0;
    int illuminance = 0;
    QDateTime time; // UTC, when the reply was taken
};

struct Offsets {
    double temperature = 0;
    double humidity = 0;
    QDateTime time;
};

struct StationStatus {
    QString line;
    int station = 0;
    QString name;
    QString location;
    StationState state = StationState::Waiting;
    std::optional<Reading> current;  // set only while Answering: never a stale value
    std::optional<Reading> lastGood; // the last reading taken, whatever the state since
    QDateTime silentSince;           // UTC; set while Silent or LineDown
    std::optional<Offsets> offsets;
    int consecutiveFailures = 0;
    std::array<quint64, PollResultCount> results{}; // exchanges by PollResult
};

// What the monitor knows of every configured station, in configuration order. The pollers write
// it; Prometheus, MQTT and the page read it and follow its signals. It lives on the main thread;
// the pollers' results reach it by queued signals.
class StationBoard : public QObject {
    Q_OBJECT
public:
    explicit StationBoard(const MonitorConfig& config, QObject* parent = nullptr);

    const QList<StationStatus>& stations() const { return stations_; }
    const StationStatus* find(const QString& line, int station) const;

    void recordReading(const QString& line, int station, const Reading& reading);
    void recordFailure(const QString& line, int station, PollResult result, const QDateTime& when);
    void recordOffsets(const QString& line, int station, const Offsets& offsets);
    // Every station of the line goes LineDown, or back to Waiting until its next poll.
    void setLineDown(const QString& line, bool down, const QDateTime& when);

signals:
    // After every change of a station: a poll's result, a line going down or up, new offsets.
    void stationChanged(const tlx::monitor::StationStatus& status);

private:
    StationStatus* findMutable(const QString& line, int station);

    QList<StationStatus> stations_;
    QHash<QString, qsizetype> index_; // "line/station" -> position in stations_
};

} // namespace tlx::monitor
