#include "platform/port_inventory.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace tlx::platform {

bool accessDenied(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

} // namespace tlx::platform
