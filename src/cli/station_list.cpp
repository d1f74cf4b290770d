/*
 * Parses a station list by splitting at commas, then at the dash, and checking both ends with
 * station(). One bad part rejects the whole text.
 */
#include "cli/station_list.h"

#include "protocol/protocol.h"

#include <QRegularExpression>

namespace tlx::cli {
namespace {

// Enough for any bus: a range cannot list more stations than exist.
std::optional<int> station(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < protocol::FirstStation || value > protocol::LastStation)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QList<int>> parseStationList(const QString& text) {
    QList<int> stations;
    for (const QString& part : text.split(QLatin1Char(','))) {
        // Without a dash, first and last are the same element, so "7" runs from 7 to 7. "1-2-3"
        // has three ends and is refused, and an empty part fails in station().
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        if (ends.size() > 2)
            return std::nullopt;
        const auto first = station(ends.first().trimmed());
        const auto last = station(ends.last().trimmed());
        if (!first || !last || *first > *last)
            return std::nullopt;
        for (int s = *first; s <= *last; ++s) {
            // Overlaps count as repeats: "1-5,3" is refused.
            if (stations.contains(s))
                return std::nullopt;
            stations.append(s);
        }
    }
    return stations;
}

} // namespace tlx::cli
