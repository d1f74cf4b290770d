#pragma once

#include "modbus/rtu_master.h"
#include "protocol/request_builder.h"

#include <functional>
#include <optional>

namespace tlx::monitor::gateway {

// How a line's server reaches the poller of its line, whose thread that runs on: each call
// returns at once, and done runs later on the server's own thread.
struct LineAccess {
    using Done = std::function<void(const modbus::Outcome&)>;
    // The poller follows what the sensor acknowledged: an address change, a calibration write.
    std::function<void(const protocol::Request&, std::optional<int> retries, Done done)> forward;
};

} // namespace tlx::monitor::gateway
