/*
 * Formats log rows and their local time stamps, and leaves the file itself to AppendFile.
 */
#include "cli/csv_log.h"

#include <QTimeZone>

#include <cstdio>

namespace tlx::cli {

QString LocalTimeStamp::format(const QDateTime& utc) {
    const qint64 ms = utc.toMSecsSinceEpoch();
    // The initial limits form an empty range, so the first call fills the cache. A time before
    // validFromMs_ asks the zone again.
    if (ms < validFromMs_ || ms >= validUntilMs_) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        offsetSeconds_ = zone.offsetFromUtc(utc);
        const QTimeZone::OffsetData next = zone.nextTransition(utc);
        validFromMs_ = ms;
        validUntilMs_ = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch()
                                             : std::numeric_limits<qint64>::max();
    }
    // Shifting the UTC time by the offset makes its date and time fields read as local ones,
    // without another zone lookup.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms + offsetSeconds_ * 1000LL, Qt::UTC);
    const QDate d = local.date();
    const QTime t = local.time();
    // The sign is printed separately: -12600 seconds gives 210 minutes, written as -03:30.
    const int minutes = qAbs(offsetSeconds_) / 60;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", d.year(),
                  d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(),
                  offsetSeconds_ < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return QString::fromLatin1(text);
}

bool CsvLog::open(const QString& path) {
    return file_.open(path, QStringLiteral("time,station,temperature,humidity,status"));
}

bool CsvLog::write(const LogRow& row) {
    return file_.appendLine(
        QStringLiteral("%1,%2,%3,%4,%5")
            .arg(stamp_.format(row.time))
            .arg(row.station)
            .arg(row.readings ? sensor::hundredthsText(row.readings->temperature) : QString(),
                 row.readings ? sensor::hundredthsText(row.readings->humidity) : QString(),
                 row.status));
}

} // namespace tlx::cli
