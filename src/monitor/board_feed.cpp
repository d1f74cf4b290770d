/*
 * Gathers updates under a mutex and runs them as one batch, when the single-shot timer fires or
 * flush is called directly.
 */
#include "monitor/board_feed.h"

#include <QMutexLocker>

#include <utility>

namespace tlx::monitor {

BoardFeed::BoardFeed(StationBoard& board, std::chrono::milliseconds delay) : board_(board) {
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    connect(&timer_, &QTimer::timeout, this, &BoardFeed::flush);
}

void BoardFeed::post(Update update) {
    QMutexLocker lock(&mutex_);
    pending_.push_back(std::move(update));
    // Later posts of a batch do not restart the timer, which would push the flush back each time.
    if (std::exchange(due_, true))
        return;
    // The timer belongs to the board's thread: started there.
    QMetaObject::invokeMethod(&timer_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void BoardFeed::flush() {
    std::vector<Update> updates;
    {
        QMutexLocker lock(&mutex_);
        updates.swap(pending_);
        due_ = false;
    }
    // A post made since the unlock queues its start, which runs after this stop and so is not
    // cancelled.
    timer_.stop();
    for (const Update& update : updates)
        update(board_);
}

} // namespace tlx::monitor
