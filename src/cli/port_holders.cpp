/*
 * Joins the processes holding a port into one line for messages; an empty list gives an empty
 * string.
 */
#include "cli/port_holders.h"

#include <QStringList>

namespace tlx::cli {

QString holderList(const QList<PortHolder>& holders) {
    QStringList names;
    for (const PortHolder& holder : holders)
        names << QStringLiteral("%1 (pid %2)").arg(holder.name).arg(holder.pid);
    return names.join(QStringLiteral(", "));
}

} // namespace tlx::cli
