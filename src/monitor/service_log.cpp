/*
 * Writes log text without the quotes and escapes QDebug gives strings.
 */
#include "monitor/service_log.h"

#include <QDebug>

namespace tlx::monitor {

void logLine(const QString& text) {
    qInfo().noquote() << text;
}

} // namespace tlx::monitor
