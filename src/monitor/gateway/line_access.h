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
    std::function<void(const protocol::Request&, std::optional<int> retries, Done done)> forward;
    // The station's sensor answers at address from now on.
    std::function<void(int station, int address)> readdress;
    // The station's offsets were written: read them again soon.
    std::function<void(int station)> readOffsetsSoon;
};

} // namespace tlx::monitor::gateway
