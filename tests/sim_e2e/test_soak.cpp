#include "process_figures.h"
#include "sim_window.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace tlx;
using namespace tlx::test;

namespace {

// Long enough for a reply under valgrind; a dropped reply costs this much.
constexpr int ReplyWaitMs = 200;
constexpr int WarmUpPolls = 20;

int pollsWanted() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TLX_SOAK_POLLS", &ok);
    return ok && n > 0 ? n : 300;
}

} // namespace

// Many data queries against a sensor that drops and corrupts 1% of its replies. Each Single goes
// out as soon as the reply to the one before is decoded (or given up on), so the polls come as
// fast as the line answers. Memory must level off.
class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void singleAsFastAsRepliesCome() {
        const int polls = pollsWanted();
        SimWindow sim;
        QVERIFY(sim.start({"--drop", "1", "--corrupt", "1", "--temperature", "21.37", "--humidity",
                           "48.5", "--seed", "11"}));
        sim.window->show();
        const MemoryFigures loaded;

        const auto poll = [&] {
            const qint32 before = sim.window->exchange().RecCount();
            sim.click("comDoOnce");
            return waitUntil([&] { return sim.window->exchange().RecCount() > before; },
                             ReplyWaitMs);
        };
        for (int i = 0; i < WarmUpPolls; ++i)
            poll();
        runEventLoop(50);

        const MemoryFigures start;
        const double cpuStart = processCpuMs();
        const qint32 eventsStart = sim.window->exchange().RecCount();
        QElapsedTimer wall;
        wall.start();
        int unanswered = 0;
        for (int i = 1; i <= polls; ++i) {
            if (!poll())
                ++unanswered;
            if (polls >= 1000 && i % (polls / 10) == 0) {
                const MemoryFigures now;
                qInfo("%d polls, RSS %.1f MB, heap in use %.1f MB", i, now.rssMb, now.heapMb);
            }
        }
        runEventLoop(50);
        const MemoryFigures end;
        const qint64 wallMs = wall.elapsed();
        const double cpuMs = processCpuMs() - cpuStart;
        const int replies = sim.window->exchange().RecCount() - eventsStart;

        qInfo("soak: %d polls, %d replies decoded, %d unanswered, %lld ms (%.0f polls/s), "
              "CPU %.0f ms",
              polls, replies, unanswered, wallMs, 1000.0 * polls / static_cast<double>(wallMs),
              cpuMs);
        qInfo("soak: RSS loaded %.1f MB, after warm-up %.1f MB, end %.1f MB, growth %.2f MB",
              loaded.rssMb, start.rssMb, end.rssMb, end.rssMb - start.rssMb);
        qInfo("soak: heap in use after warm-up %.1f MB, end %.1f MB, growth %.2f MB", start.heapMb,
              end.heapMb, end.heapMb - start.heapMb);

        const double growth = end.held() - start.held();
        QVERIFY2(growth < 10, qPrintable(QString::number(growth)));
        // 1% of the replies are dropped; far more missing means the exchange broke down.
        QVERIFY2(replies >= polls * 9 / 10, qPrintable(QString::number(replies)));
        QVERIFY(sim.boxes.shown.isEmpty());
    }
};

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
