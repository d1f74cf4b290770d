/*
 * Runs a thread's event loop on epoll, with an eventfd to wake it from other threads.
 * processEvents makes one pass: it sends posted events, waits for a socket, a timer or a wake-up,
 * collects the ready notifiers in pending_, then delivers those and after them the due timers. A
 * delivered event may register, stop or delete notifiers and timers, or run a nested pass over the
 * same members. For that reason lists are read afresh after each delivery and no iterator is kept
 * across one.
 */
#include "platform/event_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <vector>

namespace tlx::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Qt's dispatcher, with epoll in place of poll: the sockets are handed to the kernel once, when
// their notifiers change, rather than at every wait. Timers fire as Qt's precise ones do: at
// their time or as soon after as the thread is free, a repeating one never twice in one pass,
// none from inside its own event.
class EpollDispatcher final : public QAbstractEventDispatcher {
public:
    EpollDispatcher();
    ~EpollDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                       QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;

private:
    struct Timer {
        int id = 0;
        qint64 interval = 0; // ms
        // Only reported back by registeredTimers; each type is timed alike.
        Qt::TimerType type = Qt::PreciseTimer;
        QObject* object = nullptr;
        Clock::time_point due;
        bool firing = false; // its event is being delivered
    };
    // A descriptor's notifiers by QSocketNotifier::Type, and what epoll watches of it.
    struct Watched {
        QSocketNotifier* notifiers[3] = {};
        uint32_t events = 0;
    };

    void rewatch(int fd, Watched& watched);
    // Null: no timer; otherwise how long until the first one is due.
    bool timerWait(timespec* wait) const;
    int wait(bool notifiers, const timespec* timeout);
    void markPending(int fd, uint32_t events);
    int activateNotifiers();
    int activateTimers();
    std::vector<Timer>::iterator findTimer(int id);

    int epoll_ = -1;
    int wake_ = -1;
    std::atomic<bool> wakeUpSent_{false};
    std::atomic<bool> interrupted_{false};
    QHash<int, Watched> watched_;
    std::vector<QSocketNotifier*> pending_;
    // Descriptors epoll refuses (a regular file): ready at every pass, as poll finds them.
    std::vector<int> always_;
    bool nanoseconds_ = true; // epoll_pwait2 is there (Linux 5.11 and later)
    std::vector<Timer> timers_;
    // If more than 64 descriptors are ready, the rest are reported by a later wait, since epoll is
    // used level-triggered.
    epoll_event ready_[64];
};

// The eventfd joins the epoll set like a socket, so one wait covers both. Its descriptor is stored
// as the event's data, by which processEvents tells it from the sockets.
EpollDispatcher::EpollDispatcher()
    : epoll_(epoll_create1(EPOLL_CLOEXEC)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
}

EpollDispatcher::~EpollDispatcher() {
    close(wake_);
    close(epoll_);
}

// Brings epoll in line with the notifiers now set for fd. The old mask picks the call: none before
// means add, none now means delete, anything else modify. A read notifier joined by a write one
// goes from EPOLLIN to EPOLLIN | EPOLLOUT with one modify.
void EpollDispatcher::rewatch(int fd, Watched& watched) {
    uint32_t events = 0;
    if (watched.notifiers[QSocketNotifier::Read])
        events |= EPOLLIN;
    if (watched.notifiers[QSocketNotifier::Write])
        events |= EPOLLOUT;
    if (watched.notifiers[QSocketNotifier::Exception])
        events |= EPOLLPRI;
    if (events == watched.events)
        return;
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    const auto always = std::find(always_.begin(), always_.end(), fd);
    // These descriptors were never in the epoll set, so no epoll call is made for them; they only
    // leave the list with their last notifier.
    if (always != always_.end()) {
        if (events == 0)
            always_.erase(always);
    } else if (events == 0) {
        // A descriptor closed already has left the set by itself.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, &event);
    } else if (watched.events == 0) {
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
            if (errno == EEXIST)
                epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
            else if (errno == EPERM)
                always_.push_back(fd);
        }
    } else if (epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event) != 0 && errno == ENOENT) {
        // Closed and its number taken again by a new descriptor.
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    }
    watched.events = events;
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    Watched& watched = watched_[fd];
    watched.notifiers[notifier->type()] = notifier;
    rewatch(fd, watched);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    // Has to come before the early return: a notifier that is about to be destroyed must not stay
    // queued for delivery.
    std::erase(pending_, notifier);
    const auto it = watched_.find(fd);
    // Another notifier of the same type may have taken the slot since; it must keep its watch.
    if (it == watched_.end() || it->notifiers[notifier->type()] != notifier)
        return;
    it->notifiers[notifier->type()] = nullptr;
    rewatch(fd, *it);
    if (it->events == 0)
        watched_.erase(it);
}

void EpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                    QObject* object) {
    // The first firing is one interval from now. With interval 0 the timer is due at once and
    // fires in each pass that handles timers.
    timers_.push_back(Timer{timerId, interval, timerType, object,
                            Clock::now() + std::chrono::milliseconds(interval), false});
}

// Adding or erasing a timer invalidates the iterator, so look it up again after any delivered
// event.
std::vector<EpollDispatcher::Timer>::iterator EpollDispatcher::findTimer(int id) {
    return std::find_if(timers_.begin(), timers_.end(),
                        [id](const Timer& timer) { return timer.id == id; });
}

bool EpollDispatcher::unregisterTimer(int timerId) {
    const auto it = findTimer(timerId);
    if (it == timers_.end())
        return false;
    timers_.erase(it);
    return true;
}

bool EpollDispatcher::unregisterTimers(QObject* object) {
    return std::erase_if(timers_, [object](const Timer& timer) { return timer.object == object; }) >
           0;
}

QList<QAbstractEventDispatcher::TimerInfo>
EpollDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> list;
    for (const Timer& timer : timers_)
        if (timer.object == object)
            list.append(TimerInfo(timer.id, int(timer.interval), timer.type));
    return list;
}

int EpollDispatcher::remainingTime(int timerId) {
    const auto it = findTimer(timerId);
    if (it == timers_.end())
        return -1;
    // Rounded up, so 0.3 ms left reads as 1 and a caller that waits this long does not come too
    // early. An overdue timer gives 0, an unknown one -1.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->due - Clock::now());
    return int(std::max<qint64>(0, left.count()));
}

void EpollDispatcher::wakeUp() {
    // Until the loop has read the eventfd, further calls need no write of their own: the first one
    // already ends the wait.
    if (wakeUpSent_.exchange(true))
        return;
    const quint64 one = 1;
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
}

void EpollDispatcher::interrupt() {
    // The flag is set before the wake-up, so the woken thread is sure to find it.
    interrupted_.store(true);
    wakeUp();
}

bool EpollDispatcher::timerWait(timespec* wait) const {
    const Timer* first = nullptr;
    for (const Timer& timer : timers_)
        if (!timer.firing && (first == nullptr || timer.due < first->due))
            first = &timer;
    if (first == nullptr)
        return false;
    // An overdue timer gives a zero wait, not a negative one. With 1.5 s left the result is 1 s
    // and 500'000'000 ns.
    const auto left = std::max(Clock::duration::zero(), first->due - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    wait->tv_sec = seconds.count();
    wait->tv_nsec = std::chrono::nanoseconds(left - seconds).count();
    return true;
}

int EpollDispatcher::wait(bool notifiers, const timespec* timeout) {
    if (!notifiers) {
        // The sockets left out: only a wake-up or a timer ends the wait.
        pollfd wake{wake_, POLLIN, 0};
        if (ppoll(&wake, 1, timeout, nullptr) <= 0)
            return 0;
        // Looks like an epoll result, so processEvents drains the eventfd the same way on both
        // paths.
        ready_[0].data.fd = wake_;
        ready_[0].events = EPOLLIN;
        return 1;
    }
    int count = -1;
    if (nanoseconds_) {
        count = epoll_pwait2(epoll_, ready_, int(std::size(ready_)), timeout, nullptr);
        // Only ENOSYS switches to the older call, for good and within this same wait. Other
        // failures, such as EINTR, leave the choice alone.
        nanoseconds_ = count >= 0 || errno != ENOSYS;
    }
    if (!nanoseconds_) {
        // An older kernel: whole milliseconds, rounded up so that no timer fires early.
        const int ms = timeout == nullptr
                           ? -1
                           : int(timeout->tv_sec * 1000 + (timeout->tv_nsec + 999'999) / 1'000'000);
        // By the rounding above, 250 µs becomes 1 ms, while a zero timeout stays 0 and a null one
        // becomes -1, which waits without limit.
        count = epoll_wait(epoll_, ready_, int(std::size(ready_)), ms);
    }
    return std::max(count, 0); // EINTR: nothing ready
}

void EpollDispatcher::markPending(int fd, uint32_t events) {
    const auto it = watched_.constFind(fd);
    if (it == watched_.constEnd())
        return;
    // A hang-up or an error wakes all types, so whichever notifier exists lets its owner find out
    // by reading or writing.
    static constexpr uint32_t wakesUp[3] = {EPOLLIN | EPOLLHUP | EPOLLERR,
                                            EPOLLOUT | EPOLLHUP | EPOLLERR,
                                            EPOLLPRI | EPOLLHUP | EPOLLERR};
    for (int type = 0; type < 3; ++type) {
        QSocketNotifier* notifier = it->notifiers[type];
        // A notifier may still be queued when a nested pass finds its socket ready again; it is
        // queued once.
        if (notifier && (events & wakesUp[type]) &&
            std::find(pending_.begin(), pending_.end(), notifier) == pending_.end())
            pending_.push_back(notifier);
    }
}

int EpollDispatcher::activateNotifiers() {
    int activated = 0;
    // A notifier unregistered meanwhile leaves the list.
    while (!pending_.empty()) {
        QSocketNotifier* notifier = pending_.front();
        // Taken off before delivery, so that a nested loop started by the event does not deliver
        // it a second time.
        pending_.erase(pending_.begin());
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(notifier, &event);
        ++activated;
    }
    return activated;
}

int EpollDispatcher::activateTimers() {
    const auto now = Clock::now();
    // Its own list: an event may run a nested loop, and so this again.
    std::vector<std::pair<Clock::time_point, int>> due;
    for (const Timer& timer : timers_)
        if (!timer.firing && timer.due <= now)
            due.emplace_back(timer.due, timer.id);
    // Earliest due time first; equal times go by timer id.
    std::sort(due.begin(), due.end());
    int fired = 0;
    for (const auto& [when, id] : due) {
        auto it = findTimer(id);
        // Stopped, or started again, by an event delivered before it.
        if (it == timers_.end() || it->firing || it->due > now)
            continue;
        const auto interval = std::chrono::milliseconds(it->interval);
        // Keeps the rhythm when slightly late and drops missed rounds when far behind. For a 100
        // ms timer due at 1000, firing at 1030 sets 1100; firing at 1250 would give 1100 again,
        // already past, so it becomes 1350.
        it->due += interval;
        if (it->due < now)
            it->due = now + interval;
        it->firing = true;
        // Copied because the event may change timers_, after which the iterator no longer holds.
        QObject* object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        // The event may have stopped its own timer, so it is looked up before the mark is cleared.
        if (it = findTimer(id); it != timers_.end())
            it->firing = false;
        ++fired;
    }
    return fired;
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    interrupted_.store(false);
    emit awake();
    QCoreApplication::sendPostedEvents();
    const bool timers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
    const bool notifiers = !flags.testFlag(QEventLoop::ExcludeSocketNotifiers);
    // A posted event just sent may have called interrupt(), and then this pass must not block.
    const bool canWait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !interrupted_.load();
    if (canWait)
        emit aboutToBlock();
    if (interrupted_.load())
        return false;
    timespec timeout{0, 0};
    // The timeout stays zero if waiting is not allowed or a descriptor is always ready; otherwise
    // timerWait fills it in. With neither case nor a timer, the wait has no limit.
    const bool bounded =
        !canWait || (notifiers && !always_.empty()) || (timers && timerWait(&timeout));
    const int ready = wait(notifiers, bounded ? &timeout : nullptr);
    int handled = 0;
    // No event is sent in this loop. A nested pass would overwrite ready_, so everything is first
    // copied into pending_.
    for (int i = 0; i < ready; ++i) {
        if (ready_[i].data.fd == wake_) {
            quint64 count = 0;
            [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
            // Cleared only after the read. The other way round, a wake-up between the two would be
            // read away while the flag stayed set, and later ones would no longer write.
            wakeUpSent_.store(false);
            ++handled;
        } else {
            markPending(ready_[i].data.fd, ready_[i].events);
        }
    }
    if (notifiers)
        for (const int fd : always_)
            markPending(fd, EPOLLIN | EPOLLOUT);
    // Sockets go before timers, so a reply that has already arrived is handled before a timeout
    // due in the same pass.
    handled += activateNotifiers();
    if (timers)
        handled += activateTimers();
    return handled > 0;
}

} // namespace

// On Linux the result is never null, so callers always replace Qt's own dispatcher.
std::unique_ptr<QAbstractEventDispatcher> manySocketsDispatcher() {
    return std::make_unique<EpollDispatcher>();
}

} // namespace tlx::platform
