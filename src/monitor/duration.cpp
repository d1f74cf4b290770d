/*
 * Turns the text of a duration into milliseconds, and milliseconds back into text for people.
 */
#include "monitor/duration.h"

#include <QRegularExpression>

#include <cmath>

namespace tlx::monitor {

std::optional<std::chrono::milliseconds> parseDuration(const QString& text) {
    // Units are case-sensitive and a sign does not match. Without a unit the factor stays 1.
    static const QRegularExpression form(
        QStringLiteral("^\\s*([0-9]{1,9}(?:\\.[0-9]{1,3})?)\\s*(ms|s|m|h|d)?\\s*$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2);
    double factor = 1;
    if (unit == QLatin1String("s"))
        factor = 1000;
    else if (unit == QLatin1String("m"))
        factor = 60'000;
    else if (unit == QLatin1String("h"))
        factor = 3'600'000;
    else if (unit == QLatin1String("d"))
        factor = 86'400'000;
    // 1.5s gives 1.5 * 1000 = 1500, while 1.5 without a unit is refused. The ceiling lets 11574d
    // (999993600000 ms) pass and stops 11575d.
    const double ms = match.captured(1).toDouble() * factor;
    // Fractions of a millisecond mean nothing to a poll: a value that is not whole is refused.
    if (ms != std::floor(ms) || ms > 1e12)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

QString durationText(std::chrono::milliseconds duration) {
    struct Unit {
        long long ms;
        const char* name;
    };
    static constexpr Unit Units[] = {
        {86'400'000, "d"}, {3'600'000, "h"}, {60'000, "min"}, {1000, "s"}};
    const long long ms = duration.count();
    // The largest unit that divides exactly wins: 90000 ms is no whole minute and becomes 90 s.
    // Zero would divide evenly by a day, so it is left for the last line.
    for (const Unit& unit : Units) {
        if (ms != 0 && ms % unit.ms == 0)
            return QStringLiteral("%1 %2").arg(ms / unit.ms).arg(QLatin1String(unit.name));
    }
    return QStringLiteral("%1 ms").arg(ms);
}

} // namespace tlx::monitor
