#pragma once

#include "monitor/line_poller.h"
#include "monitor/monitor_config.h"
#include "monitor/station_board.h"

#include <QSet>
#include <QThread>

#include <functional>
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
    // A line polled alike (samePolling: names and locations aside) keeps its poller as it runs,
    // with the new labels; the pollers of lines that changed or left end first, then the new
    // ones start. Returns the names of the lines kept.
    QSet<QString> reload(const MonitorConfig& config, const QString& configDir,
                         StationBoard& board);
    // Runs work on the thread of the line's poller, later; false when no poller has that line.
    bool post(const QString& line, std::function<void(LinePoller&)> work) const;

private:
    // Ends the pollers of the lines not in kept, each on its own thread.
    void stopAllBut(const QSet<QString>& kept);
    void add(const LineConfig& line, const QString& configDir, StationBoard& board);
    static void end(LinePoller* poller);
    static void relabel(LinePoller* poller, const LineConfig& line);

    std::vector<std::unique_ptr<QThread>> threads_;
    std::vector<LinePoller*> pollers_; // each deleted on its thread
    bool started_ = false;
};

} // namespace tlx::monitor
