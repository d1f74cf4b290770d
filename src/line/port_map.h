#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tlx::line {

// n of "COMn" (any case), when the text is one.
std::optional<qint16> comNumber(const QString& text);

// The device a port number opens. On Windows COMn itself, unless a file ports/comN-url.txt in
// the settings folder names a URL (COM1-COM9 cannot be file names there). On Linux a link, device
// or file named comN in the folder ports/ of the settings folder wins; otherwise COM1-8 are
// /dev/ttyUSB0-7, COM9-12 /dev/ttyACM0-3 and COM13-16 /dev/ttyS0-3. Empty for numbers with no
// device.
QString devicePathFor(qint16 number, const QString& settingsDir);

// What a port number reaches, for its tooltip: the URL a ports/comN file names, else the device.
QString portDescription(qint16 number, const QString& settingsDir);

} // namespace tlx::line
