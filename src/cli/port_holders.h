#pragma once

#include <QList>
#include <QString>

namespace tlx::cli {

struct PortHolder {
    qint64 pid = 0;
    QString name; // the program's name as the system keeps it
};

// Other processes that have the device open under whatever name (a link, /dev/serial/by-id,
// the device itself), as far as /proc lets this user see: the device is compared by its
// identity, not its path.
QList<PortHolder> portHolders(const QString& devicePath);

// "tlx3097-cli (pid 123), minicom (pid 456)".
QString holderList(const QList<PortHolder>& holders);

} // namespace tlx::cli
