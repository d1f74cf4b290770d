#pragma once

#include <QList>
#include <QString>

namespace tlx::cli {

struct PortHolder {
    qint64 pid = 0;
    QString name; // the program's name as the system keeps it
};

// Other processes that have the device open, as far as /proc lets this user see.
QList<PortHolder> portHolders(const QString& devicePath);

} // namespace tlx::cli
