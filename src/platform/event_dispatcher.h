#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <memory>

namespace tlx::platform {

// An event dispatcher for a thread that waits on many sockets at once, as the monitor's line
// pollers do: each wake-up costs what is ready, not every socket the thread watches (Qt's own
// polls them all). Null where the system offers nothing better than Qt's own; set it with
// QThread::setEventDispatcher before the thread starts.
std::unique_ptr<QAbstractEventDispatcher> manySocketsDispatcher();

// The same dispatcher for the main thread of a program that runs the strict engine (the command
// line): a wake-up for a reply or a timer touches a few thousand instructions fewer than under
// Qt's GLib loop. Before the QCoreApplication is made; where there is none, Qt's own stays.
inline void useManySocketsDispatcherOnMainThread() {
    if (auto dispatcher = manySocketsDispatcher())
        QCoreApplication::setEventDispatcher(dispatcher.release());
}

} // namespace tlx::platform
