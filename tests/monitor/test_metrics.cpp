#include "monitor/metrics.h"
#include "monitor/station_board.h"

#include <QtTest>

using namespace tlx::monitor;

// /metrics from the board: readings only while current, labels escaped, counters by result, each
// line's load while it is open.
class TestMetrics : public QObject {
    Q_OBJECT

private slots:
    void readingsOnlyWhileCurrent();
};

void TestMetrics::readingsOnlyWhileCurrent() {
    LineConfig line;
    line.name = "hall";
    line.stations = {{1, "Office", "Floor \"2\""}, {2, {}, {}}, {3, {}, {}}};
    LineConfig cellar;
    cellar.name = "cellar";
    cellar.interval = std::chrono::milliseconds(2500);
    cellar.stations = {{5, {}, {}}};
    const MonitorConfig config{{line, cellar}, {}, {}, {}};
    StationBoard board(config);
    board.recordLineState("hall", std::nullopt);
    board.recordLineState("hall", std::chrono::milliseconds(250));
    board.recordLineState("cellar", std::chrono::milliseconds(40));
    board.setLineDown("cellar", true, QDateTime::currentDateTimeUtc());
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    board.recordReading("hall", 1, {2150, 4025, 321, time});
    board.recordOffsets("hall", 1, {-50, 150, time});
    board.recordReading("hall", 2, {1900, 5000, 7, time});
    board.recordFailure("hall", 2, PollResult::Timeout, time.addSecs(1));

    const QString text = QString::fromUtf8(MetricsText(board).render(0.00125));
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
            "tlx3097_line_open{line=\"hall\"} 1\n",
            "tlx3097_line_open{line=\"cellar\"} 0\n",
            "tlx3097_line_round_duration_seconds{line=\"hall\"} 0.25\n",
            "tlx3097_line_interval_seconds{line=\"hall\"} 1\n",
            "tlx3097_line_interval_seconds{line=\"cellar\"} 2.5\n",
            "\ntlx3097_scrape_duration_seconds 0.00125\n",
        })
        QVERIFY2(text.contains(expected), qPrintable(expected + "\n\n" + text));
    // Station 2 stopped answering and 3 never answered: no reading of theirs, old or new.
    for (const QString& labels : QStringList{two, three})
        for (const char* name : {"tlx3097_temperature_celsius", "tlx3097_relative_humidity_ratio",
                                 "tlx3097_illuminance_register"})
            QVERIFY2(!text.contains(QString(name) + "{" + labels), qPrintable(text));
    QVERIFY(!text.contains("tlx3097_last_reading_timestamp_seconds{" + three));
    // A line that went down has no round of its own; a first answer has no previous one.
    QVERIFY(!text.contains(R"(tlx3097_line_round_duration_seconds{line="cellar"})"));
    QVERIFY(!QString::fromUtf8(MetricsText(board).render()).contains("scrape_duration_seconds"));
}

QTEST_GUILESS_MAIN(TestMetrics)
#include "test_metrics.moc"
