#pragma once

#include "platform/port_inventory.h"

#include <QList>
#include <QString>

namespace tlx::cli {

using platform::PortHolder;
using platform::portHolders;

// "tlx3097-cli (pid 123), minicom (pid 456)".
QString holderList(const QList<PortHolder>& holders);

} // namespace tlx::cli
