#pragma once

#include "line/line.h"
#include "modbus/request_queue.h"
#include "modbus/rtu_master.h"

#include <QString>

#include <memory>
#include <optional>

namespace tlx::modbus {

// A line and the strict engine on it, from one endpoint text.
struct OpenedLine {
    std::unique_ptr<line::Line> line;    // null only when the text names no endpoint
    std::unique_ptr<RtuMaster> master;   // on line
    std::unique_ptr<RequestQueue> queue; // the turns of everyone who asks through master
    line::EndpointError endpointError = line::EndpointError::None;
    line::LineFailure failure = line::LineFailure::None;

    bool ok() const { return line && failure == line::LineFailure::None; }
};

// The endpoint an endpoint text names, as tlx3097-cli's --port takes it: rtuovertcp://HOST:PORT,
// tcp://HOST[:PORT], mbaps://HOST[:PORT] (its TLS files left empty), COMn (through the window's
// device map in settingsDir, whose ports/comN may hold a URL), a device path or a bare name under
// /dev/serial/by-id or /dev.
line::EndpointParse endpointFor(const QString& text, const QString& settingsDir);

enum class Opening {
    Wait,         // in a local event loop until the connection is made or failed
    InBackground, // a connection goes on being made: line->opened() or openFailed() follows
};

// Opens the port or makes the connection and puts the engine on it; rs485: a serial port's
// direction control. On failure the line is there, closed, with its failure and
// failureDetail(); reopen it with line->open().
OpenedLine openLine(const QString& endpoint, const MasterSettings& settings,
                    const QString& settingsDir = {}, Opening opening = Opening::Wait,
                    const std::optional<line::Rs485>& rs485 = std::nullopt);

} // namespace tlx::modbus
