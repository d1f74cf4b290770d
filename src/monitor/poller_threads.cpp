#include "monitor/poller_threads.h"

#include "platform/event_dispatcher.h"

#include <algorithm>

namespace tlx::monitor {
namespace {

// A thread waits on its lines' descriptors. Lines whose rounds start on one beat hear their
// replies at about the same moments, so the more share a thread, the fewer its wake-ups per read;
// with epoll (platform/event_dispatcher.h) a wake-up costs the replies that are there, not every
// line's socket, so a campus's 128 gateways share one thread (a read costs it about 26 µs, the
// kernel's part included: at 30 reads a second a line it is busy a tenth of the time).
constexpr std::size_t LinesPerThread = 128;

} // namespace

PollerThreads::PollerThreads(const MonitorConfig& config, const QString& configDir,
                             StationBoard& board) {
    for (const LineConfig& line : config.lines)
        add(line, configDir, board);
}

void PollerThreads::add(const LineConfig& line, const QString& configDir, StationBoard& board) {
    // The thread with the fewest lines, or a new one when every thread has its share.
    QThread* least = nullptr;
    std::size_t leastCount = LinesPerThread;
    for (const auto& thread : threads_) {
        const auto count = static_cast<std::size_t>(
            std::count_if(pollers_.begin(), pollers_.end(),
                          [&](LinePoller* poller) { return poller->thread() == thread.get(); }));
        if (count < leastCount) {
            least = thread.get();
            leastCount = count;
        }
    }
    if (least == nullptr) {
        threads_.push_back(std::make_unique<QThread>());
        least = threads_.back().get();
        if (auto dispatcher = platform::manySocketsDispatcher())
            least->setEventDispatcher(dispatcher.release());
        least->setObjectName(QStringLiteral("poller %1").arg(threads_.size()));
        if (started_)
            least->start();
    }
    auto* poller = new LinePoller(line, configDir, board);
    poller->moveToThread(least);
    pollers_.push_back(poller);
    if (started_)
        QMetaObject::invokeMethod(poller, &LinePoller::start, Qt::QueuedConnection);
}

// Returns once the poller is gone. The blocking call needs a running event loop on the poller's
// thread and would deadlock if made from that thread; when the thread does not run, nothing would
// answer the call, so the poller is deleted directly.
void PollerThreads::end(LinePoller* poller) {
    if (poller->thread()->isRunning())
        QMetaObject::invokeMethod(
            poller, [poller] { delete poller; }, Qt::BlockingQueuedConnection);
    else
        delete poller;
}

void PollerThreads::relabel(LinePoller* poller, const LineConfig& line) {
    if (poller->thread()->isRunning())
        QMetaObject::invokeMethod(
            poller, [poller, line] { poller->relabel(line); }, Qt::BlockingQueuedConnection);
    else
        poller->relabel(line);
}

void PollerThreads::stopAllBut(const QSet<QString>& kept) {
    std::erase_if(pollers_, [&](LinePoller* poller) {
        if (kept.contains(poller->line().name))
            return false;
        end(poller);
        return true;
    });
}

QSet<QString> PollerThreads::reload(const MonitorConfig& config, const QString& configDir,
                                    StationBoard& board) {
    QSet<QString> kept;
    for (const LineConfig& line : config.lines) {
        const auto same = std::find_if(pollers_.begin(), pollers_.end(), [&](LinePoller* poller) {
            return samePolling(poller->line(), line);
        });
        if (same == pollers_.end())
            continue;
        kept.insert(line.name);
        if (!((*same)->line() == line))
            relabel(*same, line);
    }
    // The old poller of a changed line is gone before add() makes its new one, so the two never
    // exist together, and the places freed on the threads can be used again.
    stopAllBut(kept);
    for (const LineConfig& line : config.lines)
        if (!kept.contains(line.name))
            add(line, configDir, board);
    return kept;
}

PollerThreads::~PollerThreads() {
    // Pollers end while the event loops still run to delete them. The wait below is needed because
    // a QThread must not be destroyed while it runs.
    for (LinePoller* poller : pollers_)
        end(poller);
    for (const auto& thread : threads_) {
        thread->quit();
        thread->wait();
    }
}

bool PollerThreads::post(const QString& line, std::function<void(LinePoller&)> work) const {
    const auto it = std::find_if(pollers_.begin(), pollers_.end(),
                                 [&](LinePoller* poller) { return poller->line().name == line; });
    if (it == pollers_.end())
        return false;
    LinePoller* poller = *it;
    // Deleted on its own thread at the main thread's word: a call posted before is dropped then.
    QMetaObject::invokeMethod(
        poller, [poller, work = std::move(work)] { work(*poller); }, Qt::QueuedConnection);
    return true;
}

void PollerThreads::start() {
    started_ = true;
    for (const auto& thread : threads_)
        thread->start();
    for (LinePoller* poller : pollers_)
        QMetaObject::invokeMethod(poller, &LinePoller::start, Qt::QueuedConnection);
}

} // namespace tlx::monitor
