/*
 * Turns an endpoint text into a line with its engine and request queue: endpointFor tells URLs
 * from device names, and openLine builds the three objects on its result before it opens the line.
 */
#include "modbus/line_open.h"

#include "line/endpoint_file.h"
#include "line/port_argument.h"

namespace tlx::modbus {

line::EndpointParse endpointFor(const QString& text, const QString& settingsDir) {
    if (line::isEndpointUrl(text))
        return line::parseEndpointUrl(text);
    const QString device = line::resolvePortArgument(text, settingsDir);
    if (device.isEmpty())
        return {{}, line::EndpointError::NoDevice};
    return line::endpointForDevice(device);
}

OpenedLine openLine(const QString& endpoint, const MasterSettings& settings,
                    const QString& settingsDir, Opening opening,
                    const std::optional<line::Rs485>& rs485) {
    OpenedLine opened;
    const line::EndpointParse parsed = endpointFor(endpoint, settingsDir);
    if (!parsed.endpoint) {
        // ok() is false here through the null line; failure stays None.
        opened.endpointError = parsed.error;
        return opened;
    }
    line::LineSettings lineSettings;
    lineSettings.baud = settings.baud;
    lineSettings.exclusive = true;
    lineSettings.rs485 = rs485;
    opened.line = std::make_unique<line::Line>(*parsed.endpoint, lineSettings);
    // Master and queue keep references to the heap objects, which stay valid when OpenedLine is
    // moved.
    opened.master = std::make_unique<RtuMaster>(*opened.line, settings);
    opened.queue = std::make_unique<RequestQueue>(*opened.master);
    const bool open = opening == Opening::Wait ? opened.line->openAndWait() : opened.line->open();
    if (!open)
        opened.failure = opened.line->failure();
    return opened;
}

} // namespace tlx::modbus
