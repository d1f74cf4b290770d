#include "monitor/metrics.h"
#include "monitor/station_board.h"

#include <QtTest>

using namespace tlx::monitor;

// /metrics from the board: readings only while current, labels escaped, counters by result.
class TestMetrics : public QObject {
    Q_OBJECT

private slots:
    void readingsOnlyWhileCurrent();
};

void TestMetrics::readingsOnlyWhileCurrent() {
    LineConfig line;
    line.name = "hall";
    line.stations = {{1, "Office", "Floor \"2\""}, {2, {}, {}}, {3, {}, {}}};
    const MonitorConfig config{{line}, {}, {}, {}};
    StationBoard board(config);
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    board.recordReading("hall", 1, {21.5, 40.25, 321, time});
    board.recordOffsets("hall", 1, {-0.5, 1.5, time});
    board.recordReading("hall", 2, {19, 50, 7, time});
    board.recordFailure("hall", 2, PollResult::Timeout, time.addSecs(1));

    const QString text = QString::fromUtf8(renderMetrics(board));
    const QString one = R"(line="hall",location="Floor \"2\"",name="Office",station="1")";
    const QString two = R"(line="hall",location="",name="",station="2")";
    const QString three = R"(line="hall",location="",name="",station="3")";
    for (
        const QString& expected : QStringList{
            "tlx3097_temperature_celsius{" + one + "} 21.5",
            "tlx3097_relative_humidity_ratio{" + one + "} 0.4025",
            "tlx3097_illuminance_register{" + one + "} 321",
            "tlx3097_temperature_offset_celsius{" + one + "} -0.5",
            "tlx3097_relative_humidity_offset_ratio{" + one + "} 0.015",
            "tlx3097_up{" + one + "} 1",
            "tlx3097_up{" + two + "} 0",
            "tlx3097_up{" + three + "} 0",
            "tlx3097_last_reading_timestamp_seconds{" + two + "} 1800000000",
            R"(tlx3097_exchanges_total{line="hall",location="",name="",result="timeout",station="2"} 1)",
            R"(tlx3097_exchanges_total{line="hall",location="",name="",result="ok",station="2"} 1)",
            "tlx3097_build_info{version=\"",
            "# TYPE tlx3097_exchanges_total counter",
        })
        QVERIFY2(text.contains(expected), qPrintable(expected + "\n\n" + text));
    // Station 2 stopped answering and 3 never answered: no reading of theirs, old or new.
    for (const QString& labels : QStringList{two, three})
        for (const char* name : {"tlx3097_temperature_celsius", "tlx3097_relative_humidity_ratio",
                                 "tlx3097_illuminance_register"})
            QVERIFY2(!text.contains(QString(name) + "{" + labels), qPrintable(text));
    QVERIFY(!text.contains("tlx3097_last_reading_timestamp_seconds{" + three));
}

QTEST_GUILESS_MAIN(TestMetrics)
#include "test_metrics.moc"
