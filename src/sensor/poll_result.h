#pragma once

namespace tlx::modbus {
struct Outcome;
}

// How one poll of one station ended, named once for the log's CSV, the monitor's counters and
// its messages.
namespace tlx::sensor {

enum class PollResult { Ok, Timeout, Crc, Exception, BadReply, Disconnected };
inline constexpr int PollResultCount = 6;

// "ok", "timeout", "crc", "exception", "badreply", "disconnected".
const char* pollResultName(PollResult result);

// A gateway's "target device failed to respond" is a time-out: the sensor behind it is as silent
// as on a line of its own.
PollResult pollResultOf(const modbus::Outcome& outcome);

} // namespace tlx::sensor
