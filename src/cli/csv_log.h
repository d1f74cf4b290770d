#pragma once

#include "cli/append_file.h"
#include "sensor/values.h"

#include <QDateTime>
#include <QString>

#include <limits>
#include <optional>

namespace tlx::cli {

struct LogRow {
    QDateTime time; // UTC
    int station = 0;
    std::optional<sensor::Reading> readings; // only when the status is ok
    QString status;                          // ok, timeout, crc, exception, badreply, disconnected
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

// The log's CSV: a header once (not again when appending to a log that has rows), then one
// row at a time, each written whole as it is measured.
class CsvLog {
public:
    // Empty path: standard output. A file is only ever appended to, and only when it is new,
    // empty, or a log of this kind.
    bool open(const QString& path);
    // Why opening or writing failed: the file and the system's reason.
    QString failure() const { return file_.failure(); }

    bool write(const LogRow& row);

private:
    AppendFile file_;
    LocalTimeStamp stamp_;
};

} // namespace tlx::cli
