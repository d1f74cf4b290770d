#pragma once

#include "line/line.h"
#include "modbus/rtu_master.h"

#include <QString>

#include <memory>

namespace tlx::modbus {

// A line and the strict engine on it, from one endpoint text.
struct OpenedLine {
    std::unique_ptr<line::Line> line;  // null only when the text names no endpoint
    std::unique_ptr<RtuMaster> master; // on line; reopen with line->openAndWait()
    line::EndpointError endpointError = line::EndpointError::None;
    line::LineFailure failure = line::LineFailure::None;

    bool ok() const { return line && failure == line::LineFailure::None; }
};

// The endpoint an endpoint text names, as tlx3097-cli's --port takes it: rtuovertcp://HOST:PORT,
// tcp://HOST[:PORT], COMn (through the window's device map in settingsDir, whose ports/comN may
// hold a URL) or a device path.
line::EndpointParse endpointFor(const QString& text, const QString& settingsDir);

// Opens the port or makes the connection (waiting for it in a local event loop) and puts the
// engine on it. On failure the line is there, closed, with its failure and failureDetail().
OpenedLine openLine(const QString& endpoint, const MasterSettings& settings,
                    const QString& settingsDir = {});

} // namespace tlx::modbus
