/*
 * Estimates from baud rate, station count and time-outs whether a serial line can poll its
 * stations within its interval. lineLoadWarning compares worstRoundTime with the interval and
 * words its message from the same figures; nothing is measured.
 */
#include "monitor/line_load.h"

#include "modbus/line_open.h"
#include "modbus/line_timing.h"
#include "protocol/protocol.h"

namespace tlx::monitor {
namespace {

using std::chrono::microseconds;

constexpr int ReplyLength = protocol::registerReadReplyLength(protocol::ReadingCount);

// As the engine waits on a serial line.
microseconds timeout(const LineConfig& line) {
    return modbus::responseTimeout(line::serialTiming(line.baud), protocol::RequestLength,
                                   ReplyLength, line.timeout);
}

QString milliseconds(microseconds time) {
    // Whole milliseconds: a round of 1000.4 ms prints as 1000, so it can look equal to the
    // interval it exceeds.
    return QString::number(static_cast<double>(time.count()) / 1000.0, 'f', 0);
}

} // namespace

microseconds exchangeWireTime(int baud) {
    const line::WireTiming wire = line::serialTiming(baud);
    return wire.gap + wire.character * (protocol::RequestLength + ReplyLength);
}

microseconds worstRoundTime(const LineConfig& line) {
    const auto live = static_cast<int>(line.stations.size()) - 1;
    // With 10 stations and 2 retries this is nine exchanges and three time-outs. The list must not
    // be empty, or live would be -1; lineLoadWarning checks that before it calls.
    return exchangeWireTime(line.baud) * live + timeout(line) * (1 + line.retries);
}

QString lineLoadWarning(const LineConfig& line, const QString& settingsDir) {
    const line::EndpointParse parsed = modbus::endpointFor(line.endpoint, settingsDir);
    // An endpoint that does not resolve gives no warning either.
    if (!parsed.endpoint || parsed.endpoint->networked() || line.stations.isEmpty())
        return {};
    const microseconds round = worstRoundTime(line);
    if (round <= line.interval)
        return {};
    // arg() fills the lowest marker left, so the calls have to keep the order of the numbers.
    return QStringLiteral(
               "line %1: %2 stations at %3 baud need up to %4 ms a round (%5 ms a read, "
               "%6 × %7 ms for a dead station's tries), more than the interval of %8 ms; "
               "a round will often run late (an estimate from the wire time alone: a USB "
               "adapter's latency timer adds to every read)")
        .arg(line.name)
        .arg(line.stations.size())
        .arg(line.baud)
        .arg(milliseconds(round), milliseconds(exchangeWireTime(line.baud)))
        .arg(1 + line.retries)
        .arg(milliseconds(timeout(line)))
        .arg(line.interval.count());
}

} // namespace tlx::monitor
