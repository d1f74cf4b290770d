/*
 * Tells missing rights from other obstacles: a path that does not exist fails with ENOENT, giving
 * false.
 */
#include "line/port_access.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace tlx {

bool accessDenied(const QString& path) {
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    Q_UNUSED(path);
    return false;
#endif
}

} // namespace tlx
