#pragma once

#include <QMutex>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace tlx::monitor {

class StationBoard;

// The pollers' results on their way to the board, from any thread. They are applied on the
// board's thread together, a short while after the first of them: one wake-up of that thread per
// batch instead of one per reading, so that a building of lines costs the rest of the monitor
// little. Each result keeps its own time; the batch only delays when the board shows it.
class BoardFeed : public QObject {
    Q_OBJECT
public:
    using Update = std::function<void(StationBoard&)>;

    // Lives on the board's thread.
    BoardFeed(StationBoard& board, std::chrono::milliseconds delay);

    // Any thread. Updates are applied in the order they were posted.
    void post(Update update);
    // Applies what waits now (the board's thread), as before the board changes its stations.
    void flush();

private:
    StationBoard& board_;
    QTimer timer_;
    QMutex mutex_;
    std::vector<Update> pending_;
    bool due_ = false;
};

} // namespace tlx::monitor
