#include "process_figures.h"
#include "sim_window.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

using namespace tlx;
using namespace tlx::test;

namespace {

const QStringList SensorValues{"--temperature", "21.37", "--humidity", "48.5", "--seed", "7"};
const QString TrueTemperature = QStringLiteral("21.37");
const QString TrueHumidity = QStringLiteral("48.50");

// What a reading box may show under a fault.
enum class Shown {
    Sent,           // only what the sensor sent
    OneByteChanged, // what it sent, or that word with one of its two bytes changed
    AnyNumber,      // noise decodes to anything, but still as a number of two decimals
};

quint16 wordOf(const QString& text) {
    return static_cast<quint16>(static_cast<qint32>(std::lround(text.toDouble() * 100)));
}

bool plausible(Shown rule, const QString& shown, const QString& sent, const QString& before) {
    if (shown == sent || shown == before)
        return true;
    static const QRegularExpression number(QStringLiteral("^-?\\d{1,3}\\.\\d{2}$"));
    if (!number.match(shown).hasMatch())
        return false;
    if (rule == Shown::AnyNumber)
        return true;
    const quint16 changed = wordOf(shown) ^ wordOf(sent);
    return rule == Shown::OneByteChanged && ((changed & 0xFF00) == 0 || (changed & 0x00FF) == 0);
}

} // namespace

Q_DECLARE_METATYPE(Shown)

// Polling at 50 ms over a line that drops, corrupts, delays, splits, floods or loses the replies:
// the window keeps answering, stays light on CPU and memory, and shows nothing the line did not
// carry.
class TestLineFaults : public QObject {
    Q_OBJECT

private slots:
    void pollingSurvivesTheFault_data() {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<Shown>("shown");
        QTest::addColumn<bool>("vanishes");
        QTest::addColumn<int>("intervalMs");

        QTest::newRow("30% dropped") << QStringList{"--drop", "30"} << Shown::Sent << false << 50;
        QTest::newRow("30% corrupted")
            << QStringList{"--corrupt", "30"} << Shown::OneByteChanged << false << 50;
        QTest::newRow("30% late by 120 ms")
            << QStringList{"--late", "30", "--late-ms", "120"} << Shown::Sent << false << 50;
        // 100 ms between polls: eleven writes a reply take longer than 50 ms on a loaded machine,
        // and a reply cut by the next query is flushed there, as the window always did.
        QTest::newRow("one byte at a time")
            << QStringList{"--split"} << Shown::Sent << false << 100;
        // 4096 bytes is the largest burst the simulator sends.
        QTest::newRow("10 kB noise every 200 ms")
            << QStringList{"--noise-every", "200", "--noise-bytes", "10000"} << Shown::AnyNumber
            << false << 50;
        QTest::newRow("device vanishes and returns") << QStringList{} << Shown::Sent << true << 50;
    }

    void pollingSurvivesTheFault() {
        QFETCH(QStringList, fault);
        QFETCH(Shown, shown);
        QFETCH(bool, vanishes);
        QFETCH(int, intervalMs);

        SimWindow sim;
        QVERIFY(sim.start(SensorValues + fault));
        sim.window->show();
        runEventLoop(100);
        const QString temperatureBefore = sim.text("txtValue(0)");
        const QString humidityBefore = sim.text("txtValue(1)");

        QString implausible;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            const QString t = sim.text("txtValue(0)");
            const QString h = sim.text("txtValue(1)");
            if (implausible.isEmpty() &&
                (!plausible(shown, t, TrueTemperature, temperatureBefore) ||
                 !plausible(shown, h, TrueHumidity, humidityBefore)))
                implausible = t + " / " + h;
        });

        const MemoryFigures memoryStart;
        const double cpuStart = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        EventLoopProbe probe;
        sampler.start(5);
        sim.loop(intervalMs);

        int ticksBeforeLoss = 0;
        if (vanishes) {
            runEventLoop(700);
            sim.sensor.vanish();
            QVERIFY(waitUntil([&] { return !sim.boxes.shown.isEmpty(); }, 2000));
            ticksBeforeLoss = sim.ticks();
            runEventLoop(300);
            QCOMPARE(sim.ticks(), ticksBeforeLoss);
            sim.setText("txtValue(0)", temperatureBefore);
            QVERIFY(sim.sensor.start(sim.linkPath(), SensorValues));
            sim.window->Combo1_Click();
        }
        runEventLoop(2000);
        sim.click("cmdStopOnce");
        runEventLoop(200);
        sampler.stop();

        const double cpuMs = processCpuMs() - cpuStart;
        const qint64 wallMs = wall.elapsed();
        const MemoryFigures memoryEnd;
        const int queries = sim.ticks() - 1;
        qInfo("%s: %d queries, %d port events; CPU %.0f ms of %lld ms wall (%.1f%%); "
              "event loop answered %d probes, worst %lld ms; RSS %.1f -> %.1f MB, heap %.1f -> "
              "%.1f MB",
              QTest::currentDataTag(), queries, sim.events() - 1, cpuMs, wallMs,
              100.0 * cpuMs / static_cast<double>(wallMs), probe.answered(), probe.worstMs(),
              memoryStart.rssMb, memoryEnd.rssMb, memoryStart.heapMb, memoryEnd.heapMb);

        QVERIFY2(implausible.isEmpty(), qPrintable(implausible));
        QVERIFY(probe.answered() > 0);
        QVERIFY2(probe.worstMs() < 200, qPrintable(QString::number(probe.worstMs())));
        QVERIFY2(cpuMs < 0.6 * static_cast<double>(wallMs), qPrintable(QString::number(cpuMs)));
        const double growth = memoryEnd.held() - memoryStart.held();
        QVERIFY2(growth < 20, qPrintable(QString::number(growth)));
        // At least half the ticks of the 2 s run.
        QVERIFY2(queries >= 1000 / intervalMs, qPrintable(QString::number(queries)));
        if (vanishes) {
            QCOMPARE(sim.boxes.texts(), QStringList{ClosedPortMessage});
            QVERIFY(sim.port->PortOpen());
            QVERIFY(sim.ticks() >= ticksBeforeLoss + 20);
            QCOMPARE(sim.window->indicatorInFront(), Indicator::Connected);
        } else {
            QVERIFY2(sim.boxes.shown.isEmpty(), qPrintable(sim.boxes.texts().join('\n')));
        }
        if (shown == Shown::Sent)
            QCOMPARE(sim.text("txtValue(0)"), TrueTemperature);
    }
};

QTEST_MAIN(TestLineFaults)
#include "test_line_faults.moc"
