#pragma once

#include <QAbstractEventDispatcher>

#include <memory>

namespace tlx::platform {

// An event dispatcher for a thread that waits on many sockets at once, as the monitor's line
// pollers do: each wake-up costs what is ready, not every socket the thread watches (Qt's own
// polls them all). Null where the system offers nothing better than Qt's own; set it with
// QThread::setEventDispatcher before the thread starts.
std::unique_ptr<QAbstractEventDispatcher> manySocketsDispatcher();

} // namespace tlx::platform
