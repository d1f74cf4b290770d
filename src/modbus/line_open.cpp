#include "modbus/line_open.h"

#include "line/endpoint_file.h"
#include "serial/port_map.h"

namespace tlx::modbus {

line::EndpointParse endpointFor(const QString& text, const QString& settingsDir) {
    if (line::isEndpointUrl(text))
        return line::parseEndpointUrl(text);
    if (const auto number = comNumber(text))
        return line::endpointForDevice(devicePathFor(*number, settingsDir));
    return line::endpointForDevice(text);
}

OpenedLine openLine(const QString& endpoint, const MasterSettings& settings,
                    const QString& settingsDir) {
    OpenedLine opened;
    const line::EndpointParse parsed = endpointFor(endpoint, settingsDir);
    if (!parsed.endpoint) {
        opened.endpointError = parsed.error;
        return opened;
    }
    line::LineSettings lineSettings;
    lineSettings.baud = settings.baud;
    lineSettings.exclusive = true;
    opened.line = std::make_unique<line::Line>(*parsed.endpoint, lineSettings);
    opened.master = std::make_unique<RtuMaster>(*opened.line, settings);
    if (!opened.line->openAndWait())
        opened.failure = opened.line->failure();
    return opened;
}

} // namespace tlx::modbus
