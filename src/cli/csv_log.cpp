#include "cli/csv_log.h"

#include <cstdio>

namespace tlx::cli {

QString isoLocalTime(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool CsvLog::open(const QString& path) {
    if (path.isEmpty()) {
        if (!file_.open(stdout, QIODevice::WriteOnly | QIODevice::Append))
            return false;
    } else {
        file_.setFileName(path);
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    if (!path.isEmpty() && file_.size() > 0)
        return true;
    return writeLine(QStringLiteral("time,station,temperature,humidity,status"));
}

bool CsvLog::write(const LogRow& row) {
    return writeLine(QStringLiteral("%1,%2,%3,%4,%5")
                         .arg(isoLocalTime(row.time))
                         .arg(row.station)
                         .arg(row.temperature, row.humidity, row.status));
}

bool CsvLog::writeLine(const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    return file_.write(bytes) == bytes.size() && file_.flush();
}

} // namespace tlx::cli
