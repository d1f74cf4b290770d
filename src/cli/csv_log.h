#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <limits>

namespace tlx::cli {

struct LogRow {
    QDateTime time; // UTC
    int station = 0;
    QString temperature; // empty unless the status is ok
    QString humidity;
    QString status; // ok, timeout, crc, exception, badreply, disconnected
};

// ISO 8601 local time with milliseconds and the UTC offset: 2026-12-13T18:04:05.120+01:00.
// The system's time zone is asked once and again only at its next transition (summer time),
// not at every row.
class LocalTimeStamp {
public:
    QString format(const QDateTime& utc);

private:
    int offsetSeconds_ = 0;
    qint64 validFromMs_ = std::numeric_limits<qint64>::max();
    qint64 validUntilMs_ = std::numeric_limits<qint64>::min();
};

// The log's CSV: a header once (not again when appending to a file that has rows), then one
// row at a time, each flushed as it is written.
class CsvLog {
public:
    // Empty path: standard output. A file is only ever opened for appending.
    bool open(const QString& path);
    QString errorString() const { return file_.errorString(); }

    bool write(const LogRow& row);

private:
    bool writeLine(const QString& line);

    QFile file_;
    LocalTimeStamp stamp_;
};

} // namespace tlx::cli
