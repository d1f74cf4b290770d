#pragma once

#include "monitor/station_board.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct sqlite3;

namespace tlx::monitor::history {

// One point of a station's history as the page and its endpoints give it: a reading, or the
// moment the station stopped answering (no values). Older than a day, a point is one minute's
// mean, with the minute's extremes beside it.
struct HistoryPoint {
    qint64 msecsSinceEpoch = 0;      // UTC
    qint16 temperature = 0;          // hundredths of °C
    quint16 humidity = 0;            // hundredths of %RH
    std::optional<StationState> gap; // why the station stopped answering; Waiting: no monitor
};

// A row as it is written: a point of one station, at full resolution or a minute's summary.
struct HistoryRow {
    QString line;
    int station = 0;
    HistoryPoint point;
    // A minute's summary only: its extremes (the point holds the mean).
    qint16 temperatureMin = 0, temperatureMax = 0;
    quint16 humidityMin = 0, humidityMax = 0;
};

// A write of a calibration parameter the sensor acknowledged through the monitor, as the
// history notes it beside the readings.
struct CalibrationNote {
    QString line;
    int station = 0;
    qint64 msecsSinceEpoch = 0;
    quint16 reg = 0;            // 0x0A05 to 0x0A08
    std::optional<quint16> old; // the word before; empty: unknown
    quint16 value = 0;
    QString client;
};

// The history's SQLite file in WAL mode: every sample in `sample`, one-minute summaries in
// `minute`, each keyed by station and time. One thread.
class HistoryFile {
public:
    enum class Fault { None, Corrupt, Other };
    struct Result {
        Fault fault = Fault::None;
        QString message;
        bool ok() const { return fault == Fault::None; }
    };
    struct Newest {
        qint64 msecs = 0;
        bool gap = false;
    };

    explicit HistoryFile(QString path);
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    const QString& path() const { return path_; }
    // Another file from now on; the open one is closed.
    void setPath(QString path) {
        close();
        path_ = std::move(path);
    }
    bool isOpen() const { return db_ != nullptr; }
    // Room in SQLite's page cache for every station's newest page: a second's batch writes a
    // row on each, and a page that no longer fits is read back from the file at the next batch
    // (and spilled into the journal before the commit). A board whose batch is past SQLite's
    // checkpoint also syncs the journal at each commit and checkpoints once in a few batches.
    // Now and at every open.
    void cachePagesFor(qsizetype stations);

    // Opens the file, making it and its folder when missing.
    Result open();
    void close();
    // Renames a file that will not open as a database to PATH.corrupt-TIME (its journal files
    // with it); the name it got, or an empty text when it could not.
    QString moveAside();

    // The note of a calibration, at once (they are rare).
    Result noteCalibration(const CalibrationNote& note);
    // The station's calibration notes, oldest first.
    QList<CalibrationNote> calibrations(const QString& line, int station) const;
    // Writes the rows in one transaction: all of them or none.
    Result write(const std::vector<HistoryRow>& samples, const std::vector<HistoryRow>& minutes);
    // The station's points later than sinceMsecs: minute summaries before its oldest sample,
    // then the samples; oldest first.
    QList<HistoryPoint> read(const QString& line, int station, qint64 sinceMsecs) const;
    std::optional<Newest> newest(const QString& line, int station) const;
    // Deletes at most `limit` rows per station and table older than the times given.
    Result prune(qint64 samplesBefore, qint64 minutesBefore, int limit);

private:
    Result fault(const char* what) const;
    // The fault of `what`, the transaction undone.
    Result rollback(const char* what);
    Result run(const char* sql) const;
    // The page cache, and how the journal is synced and checkpointed, for the board's size.
    void applyBoardSize();
    std::optional<qint64> stationId(const QString& line, int station, bool create);

    QString path_;
    sqlite3* db_ = nullptr;
    qsizetype stations_ = 0;        // the board's, for the page cache and the journal
    QHash<StationKey, qint64> ids_; // station.id
};

// Where the history lives by default: history.sqlite in the system's state folder
// (platform/service_places.h): $STATE_DIRECTORY under systemd, else $XDG_STATE_HOME/tlx3097, else
// ~/.local/state/tlx3097; on Windows %ProgramData%\tlx3097 for the service, else
// %LOCALAPPDATA%\tlx3097.
QString historyDefaultPath();

} // namespace tlx::monitor::history
