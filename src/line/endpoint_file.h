#pragma once

#include "line/endpoint.h"

#include <QString>

namespace tlx::line {

// The endpoint a device path stands for. A regular file whose first line is a URL (a ports/comN
// entry such as "tcp://192.168.1.20:502") stands for that URL, refused as parseEndpointUrl
// refuses it; anything else is the serial device itself.
EndpointParse endpointForDevice(const QString& path);

} // namespace tlx::line
