/*
 * Keeps the batch's CSV file and the set of used addresses in step. open() fills the set from the
 * rows already there, and append() adds to it with each new row, so open() has to come first.
 */
#include "cli/commission_record.h"

#include "cli/reading_text.h"

namespace tlx::cli {
namespace {

const QString Header =
    QStringLiteral("time,old_address,new_address,temperature,humidity,temperature_offset_before,"
                   "humidity_offset_before,temperature_offset_after,humidity_offset_after,result");
// Position in Header, counted from 0; both constants must follow a change of its columns.
constexpr int NewAddressColumn = 2;
constexpr int Columns = 10;

// The temperature and humidity of readings or offsets; two empty fields when the sensor was not
// reached.
template <typename Values> QStringList fieldsOf(const std::optional<Values>& values) {
    if (!values)
        return {QString(), QString()};
    return {sensor::hundredthsText(values->temperature), sensor::hundredthsText(values->humidity)};
}

} // namespace

bool RecordFile::open(const QString& path) {
    if (!file_.open(path, Header))
        return false;
    QFile rows(path);
    if (!rows.open(QIODevice::ReadOnly))
        return true;
    while (!rows.atEnd()) {
        const QStringList fields =
            QString::fromUtf8(rows.readLine()).trimmed().split(QLatin1Char(','));
        // Skips rows cut short and failed sensors, whose addresses may be given again.
        if (fields.size() != Columns || fields.last() == QLatin1String("failed"))
            continue;
        bool number = false;
        const int address = fields[NewAddressColumn].toInt(&number);
        // The header has the right number of fields too, but "new_address" is no number.
        if (number)
            used_.insert(address);
    }
    return true;
}

bool RecordFile::append(const CommissionRecord& r) {
    const QStringList fields = QStringList{stamp_.format(r.time), QString::number(r.oldAddress),
                                           QString::number(r.newAddress)} +
                               fieldsOf(r.readings) + fieldsOf(r.offsetsBefore) +
                               fieldsOf(r.offsetsAfter) + QStringList{r.result};
    // Marked before the write, so the address counts as used in this run even if the row cannot be
    // written.
    if (r.result != QLatin1String("failed"))
        used_.insert(r.newAddress);
    return file_.appendLine(fields.join(QLatin1Char(',')));
}

} // namespace tlx::cli
