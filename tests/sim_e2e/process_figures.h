#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define TLX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TLX_UNDER_ASAN 1
#endif
#endif
#ifdef TLX_UNDER_ASAN
// From the sanitizer runtime; GCC ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define TLX_KNOWS_VALGRIND 1
#endif

namespace tlx::test {

// CPU time of the whole test process (all its threads), in milliseconds.
inline double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// VmRSS of this process in megabytes; 0 when /proc is not there.
inline double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Bytes of heap in use, in megabytes, as the allocator in charge counts them.
inline double heapInUseMb() {
#ifdef TLX_UNDER_ASAN
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024.0 * 1024.0);
#else
#ifdef TLX_KNOWS_VALGRIND
    if (RUNNING_ON_VALGRIND) {
        unsigned long leaked = 0, dubious = 0, reachable = 0, suppressed = 0;
        VALGRIND_DO_QUICK_LEAK_CHECK;
        VALGRIND_COUNT_LEAKS(leaked, dubious, reachable, suppressed);
        return static_cast<double>(leaked + dubious + reachable + suppressed) / (1024.0 * 1024.0);
    }
#endif
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#endif
}

// AddressSanitizer and valgrind hold freed blocks back, so under them RSS grows with the traffic
// itself and only the heap in use tells a leak.
inline bool underMemoryChecker() {
#ifdef TLX_UNDER_ASAN
    return true;
#elif defined(TLX_KNOWS_VALGRIND)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

// Memory at one moment; held() is what the tests bound: RSS, or the heap in use under a memory
// checker.
struct MemoryFigures {
    double rssMb = residentMb();
    double heapMb = heapInUseMb();

    double held() const { return underMemoryChecker() ? heapMb : rssMb; }
};

// Posts a zero-delay call every period and keeps the longest wait before it ran: how long the
// event loop kept the window from answering.
class EventLoopProbe : public QObject {
public:
    explicit EventLoopProbe(int periodMs = 100) {
        connect(&period_, &QTimer::timeout, this, [this] {
            if (waiting_)
                return;
            waiting_ = true;
            posted_.start();
            QTimer::singleShot(0, this, [this] {
                waiting_ = false;
                worstMs_ = std::max(worstMs_, posted_.elapsed());
                ++answered_;
            });
        });
        period_.start(periodMs);
    }

    qint64 worstMs() const { return waiting_ ? std::max(worstMs_, posted_.elapsed()) : worstMs_; }
    int answered() const { return answered_; }

private:
    QTimer period_;
    QElapsedTimer posted_;
    bool waiting_ = false;
    qint64 worstMs_ = 0;
    int answered_ = 0;
};

} // namespace tlx::test
