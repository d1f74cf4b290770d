#pragma once

#include "line/endpoint.h"

#include <QString>

namespace tlx::line {

// The endpoint a device path stands for. A regular file whose first line is a URL (a ports/comN
// entry such as "tcp://192.168.1.20:502") stands for that URL, refused as parseEndpointUrl
// refuses it; anything else is the serial device itself. After an mbaps:// URL the lines
// cert=FILE, key=FILE and ca=FILE name its TLS files, relative to the file's folder.
EndpointParse endpointForDevice(const QString& path);

// One text for every way of writing an endpoint, to tell whether two reach the same port: a
// serial device by where its links lead (an absent one as far as they go), a network one by
// its host (letter case and IPv6 spelling aside) and TCP port, whatever the framing: one
// server port is one line behind it. Names are not looked up.
QString endpointIdentity(const Endpoint& endpoint);

} // namespace tlx::line
