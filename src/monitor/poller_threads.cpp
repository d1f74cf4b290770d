#include "monitor/poller_threads.h"

namespace tlx::monitor {
namespace {

// A thread waits on its lines' descriptors; a few lines share one so that a building of lines
// does not make a thread each.
constexpr std::size_t LinesPerThread = 4;

} // namespace

PollerThreads::PollerThreads(const MonitorConfig& config, const QString& configDir,
                             StationBoard& board) {
    const std::size_t lines = config.lines.size();
    const std::size_t threads = (lines + LinesPerThread - 1) / LinesPerThread;
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.push_back(std::make_unique<QThread>());
        threads_.back()->setObjectName(QStringLiteral("poller %1").arg(i + 1));
    }
    for (std::size_t i = 0; i < lines; ++i) {
        auto* poller = new LinePoller(config.lines[static_cast<qsizetype>(i)], configDir, board);
        poller->moveToThread(threads_[i % threads].get());
        pollers_.push_back(poller);
    }
}

PollerThreads::~PollerThreads() {
    for (LinePoller* poller : pollers_) {
        if (poller->thread()->isRunning())
            QMetaObject::invokeMethod(
                poller, [poller] { delete poller; }, Qt::BlockingQueuedConnection);
        else
            delete poller;
    }
    for (const auto& thread : threads_) {
        thread->quit();
        thread->wait();
    }
}

void PollerThreads::start() {
    for (const auto& thread : threads_)
        thread->start();
    for (LinePoller* poller : pollers_)
        QMetaObject::invokeMethod(poller, &LinePoller::start, Qt::QueuedConnection);
}

} // namespace tlx::monitor
