#pragma once

#include <QString>

namespace tlx::monitor {

// Why a line's port cannot be what it names; empty when it can: COM1 to COM16, a device path, a
// bare device name, or rtuovertcp://HOST:PORT and tcp://HOST[:PORT].
QString endpointProblem(const QString& endpoint);

} // namespace tlx::monitor
