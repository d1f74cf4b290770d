// The strict master alone, in-process: COUNT reads of 3 registers from station 1, each timed
// from submit() to finished(). On a serial line the next read starts once the frame gap has
// passed, so the gap is not part of what is timed. The line is a device or a URL (tcp://,
// whose figures are named master_tcp). Prints "key value" lines like the other benches.
#include "modbus/line_open.h"
#include "modbus/line_timing.h"
#include "modbus/rtu_master.h"
#include "platform/event_dispatcher.h"
#include "process_stats.h"
#include "protocol/frame.h"
#include "protocol/protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace tlx;

namespace {

// Same warm-up as the other benches: the first reads are not counted.
constexpr int WarmUpReads = 10;
constexpr int Baud = 9600;

} // namespace

int main(int argc, char** argv) {
    // The command line's dispatcher (src/cli/main.cpp).
    platform::useManySocketsDispatcherOnMainThread();
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DEVICE|URL COUNT\n", argv[0]);
        return 2;
    }
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    // Generous, as for libmodbus: a slow reply is measured, not lost.
    const modbus::OpenedLine opened = modbus::openLine(
        QString::fromLocal8Bit(argv[1]), {Baud, std::chrono::milliseconds(1000), 0, std::nullopt});
    if (!opened.ok()) {
        std::fprintf(stderr, "%s: %s\n", argv[1],
                     opened.line ? qPrintable(opened.line->failureDetail()) : "no endpoint");
        return 1;
    }
    modbus::RtuMaster& master = *opened.master;
    const bool networked = opened.line->networked();
    const char* name = networked ? "master_tcp" : "master";
    const protocol::Request request =
        protocol::registerRead(1, protocol::Temperature, protocol::ReadingCount);
    const auto gap = std::chrono::ceil<std::chrono::milliseconds>(line::frameGap(Baud)) +
                     std::chrono::milliseconds(1);

    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(std::max(count, 0)));
    int done = 0;
    int lost = 0;
    QByteArray reply;
    QElapsedTimer clock;
    auto next = [&] {
        clock.start();
        master.submit(request);
    };
    // The pause between reads, as libmodbus's bench sleeps it: one timer, started again.
    QTimer pause;
    pause.setSingleShot(true);
    pause.setTimerType(Qt::PreciseTimer);
    pause.setInterval(gap);
    QObject::connect(&pause, &QTimer::timeout, &app, next);
    QObject::connect(&master, &modbus::RtuMaster::finished, &app,
                     [&](const modbus::Outcome& outcome) {
                         const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e3;
                         if (outcome.status != modbus::Status::Ok)
                             ++lost;
                         else if (done >= WarmUpReads)
                             micros.push_back(elapsed);
                         if (outcome.status == modbus::Status::Ok)
                             reply = outcome.reply;
                         if (++done >= count + WarmUpReads)
                             app.quit();
                         else if (networked && outcome.status == modbus::Status::Ok)
                             // No pause to wait for: the next request goes out at once, as
                             // libmodbus's loop sends it, without a pass of the event loop.
                             // A failure still goes through the loop, never recursing.
                             next();
                         else
                             pause.start();
                     });
    const double cpuStart = bench::cpuSeconds();
    next();
    app.exec();
    const double cpu = bench::cpuSeconds() - cpuStart;

    std::printf("%s.count %zu\n", name, micros.size());
    std::printf("%s.lost %d\n", name, lost);
    std::printf("%s.median_us %.1f\n", name, bench::percentile(micros, 50));
    std::printf("%s.p99_us %.1f\n", name, bench::percentile(micros, 99));
    std::printf("%s.cpu_us_per_trip %.1f\n", name, cpu * 1e6 / (count + WarmUpReads));
    const auto temperature = static_cast<qint16>(protocol::registerWords(reply).value(0));
    std::printf("%s.shown %.2f\n", name, temperature / 100.0);
    return 0;
}
