#pragma once

#include "monitor/line_poller.h"
#include "monitor/monitor_config.h"
#include "monitor/station_board.h"

#include <QThread>

#include <memory>
#include <vector>

namespace tlx::monitor {

// The line pollers on threads of their own, a few lines each, apart from HTTP, MQTT and the
// page: a slow scrape or page never delays a poll. Results reach the board on the main thread
// by queued signals.
class PollerThreads {
public:
    PollerThreads(const MonitorConfig& config, const QString& configDir, StationBoard& board);
    // Each poller ends on its own thread, then the threads end.
    ~PollerThreads();
    PollerThreads(const PollerThreads&) = delete;
    PollerThreads& operator=(const PollerThreads&) = delete;

    void start();

private:
    std::vector<std::unique_ptr<QThread>> threads_;
    std::vector<LinePoller*> pollers_; // each deleted on its thread
};

} // namespace tlx::monitor
