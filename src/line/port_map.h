#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tlx::line {

// The window's fixed entries, COM1 to COM16; the ports above them are listed as present.
constexpr qint16 FixedPorts = 16;

// n of "COMn" (any case, n up to 999), when the text is one.
std::optional<qint16> comNumber(const QString& text);

// The device a port number opens. On Windows COMn itself, unless a file ports/comN-url.txt in
// the settings folder names a URL (COM1-COM9 cannot be file names there). On Linux a link, device
// or file named comN in the folder ports/ of the settings folder wins; otherwise COM1-8 are
// /dev/ttyUSB0-7, COM9-12 /dev/ttyACM0-3 and COM13-16 /dev/ttyS0-3, and a number above 16 has
// only its ports/comN. Empty for numbers with no device.
QString devicePathFor(qint16 number, const QString& settingsDir);

// The numbers above 16 that name a port present now, in order: on Windows the system's COM
// ports and the ports/comN-url.txt files, elsewhere the ports/comN entries that lead somewhere.
QList<qint16> portNumbersAbove16(const QString& settingsDir);

// What a port number reaches, for its tooltip: the URL a ports/comN file names, else the device.
QString portDescription(qint16 number, const QString& settingsDir);

// The system's own name for the device a port number opens ("USB Serial Port (COM23)" on
// Windows, the adapter's maker and product on Linux); empty for a URL or a device it names not.
QString portSystemName(qint16 number, const QString& settingsDir);

} // namespace tlx::line
