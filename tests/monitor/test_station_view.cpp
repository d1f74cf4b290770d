/*
 * Puts one reading and then one time-out on a StationBoard and compares what four outputs make of
 * it: the metrics text, the MQTT payload, the page's JSON and the history CSV. Each data row names
 * an output with the texts it must hold while the station answers, those it must hold once silent,
 * and those that must be gone by then. The history and the metrics are attached to the board
 * before the reading is recorded, so both are in place when it arrives.
 */
#include "monitor/history/history.h"
#include "monitor/metrics_text.h"
#include "monitor/mqtt/mqtt_payloads.h"
#include "monitor/web/page_json.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tlx::monitor;

// One station's view as every output reads it: each writes it in its own units, and once the
// station stopped answering none of them shows its reading as current.
class TestStationView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first and then the test of the same name once for each row.
    void everyOutputWritesTheViewInItsUnits_data();
    void everyOutputWritesTheViewInItsUnits();
};

namespace {

const QDateTime Taken = QDateTime::fromString("2026-12-13T10:00:00.250Z", Qt::ISODateWithMs);

// What the output writes of station 1 of "hall".
QByteArray written(const QString& output, MetricsText& metrics, const StationBoard& board,
                   const history::History& history) {
    // Dereferenced without a check, which holds because the test's configuration lists this
    // station.
    const StationView& station = *board.find("hall", 1);
    if (output == "metrics")
        return metrics.render();
    // The payload needs a reading, so an empty array stands for a station without a current one.
    if (output == "mqtt")
        return station.current ? mqtt::statePayload(*station.current) : QByteArray();
    if (output == "page")
        return web::stationsJson(board, "v", Taken);
    return web::historyCsv(history.points("hall", 1));
}

} // namespace

void TestStationView::everyOutputWritesTheViewInItsUnits_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArrayList>("answering");
    QTest::addColumn<QByteArrayList>("silent");
    QTest::addColumn<QByteArrayList>("gone"); // once silent
    const QByteArray labels = R"({line="hall",location="",name="",station="1"})";
    // The board holds hundredths: -1205 becomes -12.05 °C, and 4025 is 40.25 %RH or the ratio
    // 0.4025. The newline closes each value, so one with more digits would not match.
    const QByteArrayList readings{"tlx3097_temperature_celsius" + labels + " -12.05\n",
                                  "tlx3097_relative_humidity_ratio" + labels + " 0.4025\n",
                                  "tlx3097_illuminance_register" + labels + " 321\n"};
    // Once silent, the time of the last reading stays while the readings themselves must go, so
    // the same list serves as both the first and the last column.
    QTest::newRow("/metrics: °C, a ratio, the register")
        << "metrics" << readings
        << QByteArrayList{"tlx3097_up" + labels + " 0\n",
                          "tlx3097_last_reading_timestamp_seconds" + labels + " 1797156000.25\n"}
        << readings;
    QTest::newRow("MQTT state: °C and %RH")
        << "mqtt"
        << QByteArrayList{R"({"humidity":40.25,"illuminance":321,"temperature":-12.05,)"
                          R"("time":"2026-12-13T10:00:00.250Z"})"}
        << QByteArrayList{} << QByteArrayList{};
    // The reading moves from "current" to "last_good", so the page can still show it as an old
    // one.
    QTest::newRow("the page: °C and %RH")
        << "page"
        << QByteArrayList{R"("current":{"humidity":40.25,"illuminance":321,"temperature":-12.05,)"}
        << QByteArrayList{R"("current":null,"last_good":{"humidity":40.25,"illuminance":321,)"
                          R"("temperature":-12.05,)"}
        << QByteArrayList{R"("current":{)"};
    // The past row stays and a row without values follows at the time of the failure, so nothing
    // has to be gone.
    QTest::newRow("the history CSV: two decimals, then a gap")
        << "history" << QByteArrayList{"2026-12-13T10:00:00.250Z,-12.05,40.25,ok\n"}
        << QByteArrayList{"2026-12-13T10:00:00.250Z,-12.05,40.25,ok\n",
                          "2026-12-13T10:00:10.000Z,,,silent\n"}
        << QByteArrayList{};
}

void TestStationView::everyOutputWritesTheViewInItsUnits() {
    QFETCH(const QString, output);
    QFETCH(const QByteArrayList, answering);
    QFETCH(const QByteArrayList, silent);
    QFETCH(const QByteArrayList, gone);
    QTemporaryDir dir;
    MonitorConfig config;
    LineConfig hall;
    hall.name = "hall";
    hall.stations = {{1, {}, {}}};
    config.lines = {hall};
    config.history.path = dir.filePath("history.sqlite");
    StationBoard board(config);
    const history::History history(board, config.history);
    MetricsText metrics(board);

    board.recordReading("hall", 1, {-1205, 4025, 321, Taken});
    QByteArray text = written(output, metrics, board, history);
    for (const QByteArray& expected : answering)
        QVERIFY2(text.contains(expected), text.constData());

    // A single time-out is enough here to end the current reading. Its time, ten seconds on, is
    // the one in the CSV's "silent" row.
    board.recordFailure("hall", 1, PollResult::Timeout,
                        QDateTime::fromString("2026-12-13T10:00:10Z", Qt::ISODate));
    text = written(output, metrics, board, history);
    for (const QByteArray& expected : silent)
        QVERIFY2(text.contains(expected), text.constData());
    for (const QByteArray& stale : gone)
        QVERIFY2(!text.contains(stale), text.constData());
}

QTEST_GUILESS_MAIN(TestStationView)
#include "test_station_view.moc"
