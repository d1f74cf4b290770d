#pragma once

#include "monitor/station_board.h"
#include "monitor/web/sample_ring.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <optional>

namespace tlx::monitor::web {

// One point of a station's history as the page and its endpoints give it: a reading, or the
// moment the station stopped answering (no values).
struct HistoryPoint {
    qint64 msecsSinceEpoch = 0;      // UTC
    qint16 temperature = 0;          // hundredths of °C
    quint16 humidity = 0;            // hundredths of %RH
    std::optional<StationState> gap; // Silent or LineDown where the station stopped answering
};

// The recent readings of every configured station, in memory: a ring per station, fed by the
// board's stationChanged, empty at start. A station that stops answering leaves one gap mark,
// however long it stays silent, so that a line between the readings around it is never drawn.
class History : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype DefaultCapacity = 24 * 60 * 60; // 24 h at a 1 s interval

    // Readings before `epoch` are kept as taken at the epoch; sample times count from it.
    explicit History(const StationBoard& board, qsizetype capacityPerStation = DefaultCapacity,
                     const QDateTime& epoch = QDateTime::currentDateTimeUtc(),
                     QObject* parent = nullptr);

    // The points later than `sinceMsecs` (all when empty), oldest first; nullptr for a station
    // that is not configured.
    const SampleRing* ring(const QString& line, int station) const;
    QList<HistoryPoint> points(const QString& line, int station,
                               std::optional<qint64> sinceMsecs = {}) const;
    qsizetype allocatedBytes() const;

private:
    void record(const StationStatus& status);
    quint32 sampleTime(const QDateTime& time) const;
    HistoryPoint point(const Sample& sample) const;

    struct Track {
        SampleRing ring;
        QDateTime lastReading; // the time of the newest reading recorded, to skip repeats
    };
    qint64 epochMsecs_;
    QHash<QString, Track> tracks_; // "line/station"
};

} // namespace tlx::monitor::web
