#pragma once

#include "cli/append_file.h"
#include "cli/csv_log.h"
#include "sensor/values.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QString>

#include <optional>

namespace tlx::cli {

// One sensor of a batch, as the record file keeps it.
struct CommissionRecord {
    QDateTime time; // UTC
    int oldAddress = 0;
    int newAddress = 0;
    // What the sensor gave; empty when it was not reached.
    std::optional<sensor::Reading> readings;
    std::optional<sensor::Offsets> offsetsBefore;
    std::optional<sensor::Offsets> offsetsAfter;
    // ok, failed (not at its new address), calibration-failed, interrupted (the address was
    // sent, what followed was not done)
    QString result;
};

// The batch's CSV record: read once for the addresses already given, then appended to, a row
// at a time. An address counts as used unless its sensor failed verification.
class RecordFile {
public:
    bool open(const QString& path);
    // Why opening or writing failed: the file and the system's reason.
    QString failure() const { return file_.failure(); }

    const QSet<int>& used() const { return used_; }
    bool append(const CommissionRecord& record);

private:
    AppendFile file_;
    QSet<int> used_;
    LocalTimeStamp stamp_;
};

} // namespace tlx::cli
