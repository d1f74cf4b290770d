/*
 * Reduces the outcome of a transaction to one of six poll results and gives each its fixed name.
 * Both switches list their cases without a default, so a compiler can warn when an enumerator is
 * added and not handled; the return after each switch serves values outside the enumeration.
 */
#include "sensor/poll_result.h"

#include "line/mbap.h"
#include "modbus/rtu_master.h"

namespace tlx::sensor {

const char* pollResultName(PollResult result) {
    switch (result) {
    case PollResult::Ok:
        return "ok";
    case PollResult::Timeout:
        return "timeout";
    case PollResult::Crc:
        return "crc";
    case PollResult::Exception:
        return "exception";
    case PollResult::BadReply:
        return "badreply";
    case PollResult::Disconnected:
        return "disconnected";
    }
    return "unknown";
}

PollResult pollResultOf(const modbus::Outcome& outcome) {
    switch (outcome.status) {
    case modbus::Status::Ok:
        return PollResult::Ok;
    case modbus::Status::NoAnswer:
        return PollResult::Timeout;
    case modbus::Status::BadCrc:
        return PollResult::Crc;
    case modbus::Status::BadReply:
        return PollResult::BadReply;
    case modbus::Status::Exception:
        // Only this exception code counts as silence; the others show that something answered and
        // refused the request.
        return outcome.exceptionCode == line::GatewayTargetFailed ? PollResult::Timeout
                                                                  : PollResult::Exception;
    // Both are kept apart from the sensor's own failures: RoundPoller does not enter a
    // Disconnected result in its schedule.
    case modbus::Status::PortLost:
    case modbus::Status::Interrupted:
        return PollResult::Disconnected;
    }
    return PollResult::BadReply;
}

} // namespace tlx::sensor
