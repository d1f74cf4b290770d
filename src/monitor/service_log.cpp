#include "monitor/service_log.h"

#include <cstdio>

namespace tlx::monitor {

void logLine(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace tlx::monitor
