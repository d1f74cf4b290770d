/*
 * Keeps stations, samples, minute summaries and calibration notes in one SQLite database and reads
 * them back. open() makes the tables and sets the connection for the board's size; until it
 * succeeds db_ is null, writes return a fault and reads return nothing. stationId() turns a line
 * and number into a row id, and its cache ids_ is emptied on close and on rollback, when the ids
 * may no longer hold. write() and prune() each run as one transaction, and a failure inside it
 * goes through rollback().
 */
#include "monitor/history/history_file.h"

#include "platform/service_manager.h"
#include "platform/service_places.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace tlx::monitor::history {

namespace {

// Runs at every open, hence IF NOT EXISTS. The key (station, time) without a rowid stores each
// station's rows together in order of time, so ranges, the newest row and the oldest ones to
// delete are found along the key. A NULL `gap` marks a reading; in a gap's row the values are
// NULL. `calibration` has no such key, so two notes of one moment both stay.
constexpr const char* Schema = R"(
CREATE TABLE IF NOT EXISTS station(
  id INTEGER PRIMARY KEY, line TEXT NOT NULL, number INTEGER NOT NULL, UNIQUE(line, number));
CREATE TABLE IF NOT EXISTS sample(
  station INTEGER NOT NULL, time INTEGER NOT NULL, temperature INTEGER, humidity INTEGER,
  gap INTEGER, PRIMARY KEY(station, time)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS minute(
  station INTEGER NOT NULL, time INTEGER NOT NULL, temperature_min INTEGER, temperature INTEGER,
  temperature_max INTEGER, humidity_min INTEGER, humidity INTEGER, humidity_max INTEGER,
  gap INTEGER, PRIMARY KEY(station, time)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS calibration(
  station INTEGER NOT NULL, time INTEGER NOT NULL, register INTEGER NOT NULL, old INTEGER,
  value INTEGER NOT NULL, client TEXT NOT NULL);
)";

// SQLite's default page cache; it holds the newest pages of about 450 stations.
constexpr qsizetype DefaultCacheKiB = 2000;
// A page of 4 KiB with its header, and room for the inner pages of the tables' trees.
constexpr qsizetype CacheKiBPerStation = 6;
// SQLite checkpoints once the journal holds this many pages.
constexpr qsizetype DefaultCheckpointPages = 1000;
// A board whose batch is past the default checkpoint's pages checkpoints every this many batches.
constexpr qsizetype BatchesPerCheckpoint = 4;

// A prepared statement, finalized however the scope ends.
class Statement {
public:
    // A failed prepare leaves stmt_ null, which ok() reports and sqlite3_finalize() ignores.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int i, qint64 value) {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    Statement& bindText(int i, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text: utf8 is gone when this returns, before
        // step() reads it.
        sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindNull(int i) {
        sqlite3_bind_null(stmt_, i);
        return *this;
    }
    int step() { return sqlite3_step(stmt_); }
    void reset() {
        // A stepped statement takes no new values until it is reset. A reset alone keeps the old
        // bindings, so they are cleared as well.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    qint64 column(int i) const { return sqlite3_column_int64(stmt_, i); }
    bool isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    QString text(int i) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                                 sqlite3_column_bytes(stmt_, i));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The query must give time, temperature, humidity and gap in this order. column() reads a NULL as
// 0, so the gap has to be tested with isNull().
HistoryPoint pointFrom(const Statement& row) {
    HistoryPoint point;
    point.msecsSinceEpoch = row.column(0);
    if (!row.isNull(3))
        point.gap = StationState(row.column(3));
    else {
        point.temperature = qint16(row.column(1));
        point.humidity = quint16(row.column(2));
    }
    return point;
}

} // namespace

HistoryFile::HistoryFile(QString path) : path_(std::move(path)) {}

HistoryFile::~HistoryFile() {
    close();
}

// Reads the error of the connection's latest call, so it must come before any other call on db_.
// Corrupt is kept apart from faults such as a lock held elsewhere, which say nothing against the
// file's content.
HistoryFile::Result HistoryFile::fault(const char* what) const {
    const int code = sqlite3_errcode(db_);
    const Fault kind =
        code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? Fault::Corrupt : Fault::Other;
    return {kind, QStringLiteral("%1: %2").arg(QLatin1String(what),
                                               QString::fromUtf8(sqlite3_errmsg(db_)))};
}

HistoryFile::Result HistoryFile::rollback(const char* what) {
    // Taken before the ROLLBACK, which would replace the error with its own outcome.
    const Result why = fault(what);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    ids_.clear(); // ids made in the rolled-back transaction are gone
    return why;
}

HistoryFile::Result HistoryFile::run(const char* sql) const {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fault(sql);
    return {};
}

HistoryFile::Result HistoryFile::open() {
    close();
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        return {Fault::Other, QStringLiteral("cannot make the folder %1").arg(folder)};
    // SQLite gives a handle even when the open fails, unless memory runs out, so fault() can read
    // the reason and close() below frees it. NOMUTEX leaves out SQLite's locks on the connection:
    // two threads must not use it at once.
    const int opened =
        sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Result result;
    if (opened != SQLITE_OK) {
        result = fault("open");
    } else {
        // A backup or a reader may hold the file for a moment; the next batch tries again.
        sqlite3_busy_timeout(db_, 200);
        // WAL: readers beside the writer, and a killed process loses no committed batch.
        for (const char* sql : {"PRAGMA journal_mode=WAL", Schema}) {
            // A file that is no database still opens; it fails here, at the first statement that
            // reads it.
            result = run(sql);
            if (!result.ok())
                break;
        }
    }
    if (!result.ok())
        close();
    else
        applyBoardSize();
    return result;
}

void HistoryFile::cachePagesFor(qsizetype stations) {
    // Remembered for the next open() too, as the settings below belong to the connection and are
    // not stored in the file.
    stations_ = stations;
    if (db_ != nullptr)
        applyBoardSize();
}

void HistoryFile::applyBoardSize() {
    // A negative cache_size counts KiB, not pages. Example: 300 stations need 1,800 KiB and get
    // the default 2,000; 1,200 stations get 7,200.
    const qsizetype cacheKiB = std::max(DefaultCacheKiB, stations_ * CacheKiBPerStation);
    run(QByteArray("PRAGMA cache_size=-" + QByteArray::number(cacheKiB)).constData());
    // A batch past the checkpoint's pages made SQLite checkpoint, and so sync the journal, after
    // every commit: a large board syncs the journal at each commit instead (what a power cut
    // loses stays the batch not yet written) and copies its pages into the file once in a few
    // batches, where every later batch rewrote the same pages.
    const bool large = stations_ > DefaultCheckpointPages;
    run(large ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    // Example: 1,000 stations are not yet large and keep NORMAL with 1,000 pages; 1,200 stations
    // get FULL and a checkpoint at 4,800 pages.
    const qsizetype checkpoint = large ? BatchesPerCheckpoint * stations_ : DefaultCheckpointPages;
    run(QByteArray("PRAGMA wal_autocheckpoint=" + QByteArray::number(checkpoint)).constData());
}

void HistoryFile::close() {
    // The ids belong to the file being closed; another file may number its stations otherwise.
    ids_.clear();
    if (db_ != nullptr)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

QString HistoryFile::moveAside() {
    // The handle is let go first, as Windows does not rename a file that SQLite holds open.
    close();
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    const QString aside = path_ + QStringLiteral(".corrupt-") + stamp;
    if (!QFile::rename(path_, aside))
        return {};
    // The journal must leave with its database, or a new file made at path_ would find a
    // stranger's journal beside it.
    for (const char* journal : {"-wal", "-shm"}) {
        if (QFile::exists(path_ + QLatin1String(journal)))
            QFile::rename(path_ + QLatin1String(journal), aside + QLatin1String(journal));
    }
    return aside;
}

// Finds a station's row id in the cache or the table; with `create` it makes the row when missing.
// Reads pass false, so asking for an unknown station adds nothing. A miss is not cached, so a row
// made later is found.
std::optional<qint64> HistoryFile::stationId(const QString& line, int station, bool create) {
    const StationKey key = stationKey(line, station);
    if (const auto it = ids_.constFind(key); it != ids_.constEnd())
        return *it;
    if (create) {
        // OR IGNORE with UNIQUE(line, number) makes an existing station no error; the SELECT below
        // then finds the id in both cases.
        Statement insert(db_, "INSERT OR IGNORE INTO station(line, number) VALUES(?, ?)");
        insert.bindText(1, line).bind(2, station);
        if (!insert.ok() || insert.step() != SQLITE_DONE)
            return std::nullopt;
    }
    Statement select(db_, "SELECT id FROM station WHERE line = ? AND number = ?");
    select.bindText(1, line).bind(2, station);
    if (!select.ok() || select.step() != SQLITE_ROW)
        return std::nullopt;
    ids_.insert(key, select.column(0));
    return select.column(0);
}

HistoryFile::Result HistoryFile::noteCalibration(const CalibrationNote& note) {
    if (db_ == nullptr)
        return {Fault::Other, QStringLiteral("not open")};
    // No transaction is open here: each statement commits by itself, so the note is committed when
    // this returns without a fault.
    const auto id = stationId(note.line, note.station, true);
    if (!id)
        return fault("station");
    Statement insert(db_, "INSERT INTO calibration VALUES(?, ?, ?, ?, ?, ?)");
    if (!insert.ok())
        return fault("prepare");
    insert.bind(1, *id).bind(2, note.msecsSinceEpoch).bind(3, note.reg).bind(5, note.value);
    // NULL keeps an unknown old word apart from a known 0.
    if (note.old)
        insert.bind(4, *note.old);
    else
        insert.bindNull(4);
    insert.bindText(6, note.client);
    if (insert.step() != SQLITE_DONE)
        return fault("calibration");
    return {};
}

QList<CalibrationNote> HistoryFile::calibrations(const QString& line, int station) const {
    QList<CalibrationNote> notes;
    if (db_ == nullptr)
        return notes;
    Statement select(db_, "SELECT c.time, c.register, c.old, c.value, c.client FROM calibration c "
                          "JOIN station s ON s.id = c.station WHERE s.line = ? AND s.number = ? "
                          "ORDER BY c.time");
    if (!select.ok())
        return notes;
    select.bindText(1, line).bind(2, station);
    while (select.step() == SQLITE_ROW) {
        CalibrationNote note{line,
                             station,
                             select.column(0),
                             static_cast<quint16>(select.column(1)),
                             std::nullopt,
                             static_cast<quint16>(select.column(3)),
                             select.text(4)};
        if (!select.isNull(2))
            note.old = static_cast<quint16>(select.column(2));
        notes.append(note);
    }
    return notes;
}

HistoryFile::Result HistoryFile::write(const std::vector<HistoryRow>& samples,
                                       const std::vector<HistoryRow>& minutes) {
    if (db_ == nullptr)
        return {Fault::Other, QStringLiteral("not open")};
    // IMMEDIATE takes the write lock now, so a file held by another writer fails here, before any
    // row is written and with nothing to roll back.
    if (Result begun = run("BEGIN IMMEDIATE"); !begun.ok())
        return begun;
    Statement sample(db_, "INSERT OR REPLACE INTO sample VALUES(?, ?, ?, ?, ?)");
    Statement minute(db_, "INSERT OR REPLACE INTO minute VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!sample.ok() || !minute.ok())
        return rollback("prepare");
    for (const HistoryRow& row : samples) {
        const auto id = stationId(row.line, row.station, true);
        if (!id)
            return rollback("station");
        sample.bind(1, *id).bind(2, row.point.msecsSinceEpoch);
        if (row.point.gap)
            sample.bindNull(3).bindNull(4).bind(5, int(*row.point.gap));
        else
            sample.bind(3, row.point.temperature).bind(4, row.point.humidity).bindNull(5);
        if (sample.step() != SQLITE_DONE)
            return rollback("sample");
        sample.reset();
    }
    for (const HistoryRow& row : minutes) {
        const auto id = stationId(row.line, row.station, true);
        if (!id)
            return rollback("station");
        minute.bind(1, *id).bind(2, row.point.msecsSinceEpoch);
        if (row.point.gap) {
            for (int column = 3; column <= 8; ++column)
                minute.bindNull(column);
            minute.bind(9, int(*row.point.gap));
        } else {
            minute.bind(3, row.temperatureMin)
                .bind(4, row.point.temperature)
                .bind(5, row.temperatureMax)
                .bind(6, row.humidityMin)
                .bind(7, row.point.humidity)
                .bind(8, row.humidityMax)
                .bindNull(9);
        }
        if (minute.step() != SQLITE_DONE)
            return rollback("minute");
        minute.reset();
    }
    // Only the commit makes the batch last. If it fails, the rows are undone and the caller still
    // has them to give again.
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return rollback("commit");
    return {};
}

QList<HistoryPoint> HistoryFile::read(const QString& line, int station, qint64 sinceMsecs) const {
    QList<HistoryPoint> points;
    if (db_ == nullptr)
        return points;
    const auto id = const_cast<HistoryFile*>(this)->stationId(line, station, false);
    if (!id)
        return points;
    Statement oldest(db_, "SELECT min(time) FROM sample WHERE station = ?");
    oldest.bind(1, *id);
    // Without any sample nothing is cut off, and all the summaries later than sinceMsecs are
    // given.
    qint64 minutesUntil = std::numeric_limits<qint64>::max();
    if (oldest.ok() && oldest.step() == SQLITE_ROW && !oldest.isNull(0))
        minutesUntil = oldest.column(0);
    // Each stretch of time comes from one table. Example: with the oldest sample at 600,000 ms,
    // the summary at 540,000 is given, the one at 600,000 is not, and the samples follow from
    // 600,000 on.
    Statement minutes(db_, "SELECT time, temperature, humidity, gap FROM minute "
                           "WHERE station = ? AND time > ? AND time < ? ORDER BY time");
    minutes.bind(1, *id).bind(2, sinceMsecs).bind(3, minutesUntil);
    while (minutes.ok() && minutes.step() == SQLITE_ROW)
        points.append(pointFrom(minutes));
    Statement samples(db_, "SELECT time, temperature, humidity, gap FROM sample "
                           "WHERE station = ? AND time > ? ORDER BY time");
    samples.bind(1, *id).bind(2, sinceMsecs);
    while (samples.ok() && samples.step() == SQLITE_ROW)
        points.append(pointFrom(samples));
    return points;
}

std::optional<HistoryFile::Newest> HistoryFile::newest(const QString& line, int station) const {
    if (db_ == nullptr)
        return std::nullopt;
    const auto id = const_cast<HistoryFile*>(this)->stationId(line, station, false);
    if (!id)
        return std::nullopt;
    // The first row backwards along the key is the newest. Gap marks are found here too, since
    // History queues every point as a sample, gap or reading.
    Statement select(db_, "SELECT time, gap FROM sample WHERE station = ? ORDER BY time DESC "
                          "LIMIT 1");
    select.bind(1, *id);
    if (!select.ok() || select.step() != SQLITE_ROW)
        return std::nullopt;
    return Newest{select.column(0), !select.isNull(1)};
}

// Rows exactly at the given times stay, and calibration notes are not touched. What exceeds
// `limit` is left to later calls, oldest first: 2,500 expired rows at a limit of 1,000 take three
// calls.
HistoryFile::Result HistoryFile::prune(qint64 samplesBefore, qint64 minutesBefore, int limit) {
    if (db_ == nullptr)
        return {Fault::Other, QStringLiteral("not open")};
    std::vector<qint64> stations;
    Statement ids(db_, "SELECT id FROM station");
    while (ids.ok() && ids.step() == SQLITE_ROW)
        stations.push_back(ids.column(0));
    // Per station along its key, a bounded number at a time: a long pause costs no long stall.
    Statement sample(db_, "DELETE FROM sample WHERE station = ?1 AND time IN (SELECT time FROM "
                          "sample WHERE station = ?1 AND time < ?2 ORDER BY time LIMIT ?3)");
    Statement minute(db_, "DELETE FROM minute WHERE station = ?1 AND time IN (SELECT time FROM "
                          "minute WHERE station = ?1 AND time < ?2 ORDER BY time LIMIT ?3)");
    if (!sample.ok() || !minute.ok())
        return fault("prune");
    if (Result begun = run("BEGIN IMMEDIATE"); !begun.ok())
        return begun;
    for (const qint64 id : stations) {
        for (auto [statement, before] :
             {std::pair{&sample, samplesBefore}, std::pair{&minute, minutesBefore}}) {
            statement->bind(1, id).bind(2, before).bind(3, limit);
            // A DELETE that matches nothing also ends in SQLITE_DONE, so only a real failure comes
            // here, and it undoes the deletes of every station.
            if (statement->step() != SQLITE_DONE)
                return rollback("prune");
            statement->reset();
        }
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return rollback("commit");
    return {};
}

QString historyDefaultPath() {
    // History::reconfigure() compares paths as text, so the default must come out in the same form
    // at each call.
    const QString folder = platform::monitorPlaces(platform::runningAsService()).stateFolder;
    return QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("history.sqlite")));
}

} // namespace tlx::monitor::history
