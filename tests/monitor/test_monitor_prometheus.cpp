/*
 * Follows readings from simulated sensors through the monitor into a Prometheus server that the
 * test starts itself, and compares them with the values the sensors were given. The monitor comes
 * up first, and its answers are checked directly, then by promtool, before Prometheus is pointed
 * at its port. From there on the checks go through query(), which asks Prometheus and not the
 * monitor, so each change needs a poll and then a scrape before it shows. The last part silences
 * one station and wakes it again while its neighbour on the same line keeps its value.
 */
#include "monitor/monitor_process.h"
#include "support/sim_sensor.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using tlx::test::httpGet;

// The monitor polling simulated sensors on two lines, scraped by a real Prometheus server: what
// Prometheus stores is what the sensors read, and a sensor that falls silent leaves a gap.
class TestMonitorPrometheus : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the test functions, and a QSKIP in it skips them all, so the test
    // below can count on both program paths being set.
    void initTestCase();
    void prometheusSeesTheSensors();

private:
    // The value of the query's only series, or an empty text when there is none.
    QString query(const QString& promql);
    bool writeFile(const QString& path, const QByteArray& text);
    // The monitor's answers as each client asks: gzip-encoded only for one that takes it.
    void answersEachEncoding(quint16 port);

    QString prometheus_;
    QString promtool_;
    // Stays 0 until prometheusSeesTheSensors() picks a port; query() builds its address from it
    // and is of use only after that.
    quint16 prometheusPort_ = 0;
};

void TestMonitorPrometheus::initTestCase() {
    prometheus_ = QStandardPaths::findExecutable("prometheus");
    promtool_ = QStandardPaths::findExecutable("promtool");
    if (prometheus_.isEmpty() || promtool_.isEmpty())
        QSKIP("prometheus is not installed (Debian package prometheus); tools/ensure-deps adds it");
}

// An instant query answers with data.result, a list of series whose value is a pair of time and
// text, so value[1] is a string such as "21.5" and the callers compare text. A failed request and
// a query that matches several series give an empty text too, so a selector has to be narrow
// enough for one series.
QString TestMonitorPrometheus::query(const QString& promql) {
    QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(prometheusPort_));
    QUrlQuery parameters;
    parameters.addQueryItem("query", promql);
    url.setQuery(parameters);
    const auto body = httpGet(url);
    if (!body)
        return {};
    const QJsonArray result = QJsonDocument::fromJson(*body)["data"]["result"].toArray();
    return result.size() == 1 ? result[0]["value"][1].toString() : QString();
}

bool TestMonitorPrometheus::writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Returns void because the Qt Test macros leave the function with a plain return. The cellar
// station must be up already, since the /metrics cases look for its up value of 1.
void TestMonitorPrometheus::answersEachEncoding(quint16 port) {
    struct Case {
        const char* path;
        QByteArray acceptEncoding;
        bool gzip;
        const char* expected;
    };
    const char* const up = R"(tlx3097_up{line="cellar",location="",name="",station="5"} 1)";
    // The second row still gets gzip although its weight is only 0.5. In the third, gzip;q=0 rules
    // gzip out by name, and the * that follows does not bring it back.
    const Case cases[] = {
        {"/metrics", "gzip", true, up},
        {"/metrics", "deflate, gzip;q=0.5", true, up},
        {"/metrics", "gzip;q=0, *", false, up},
        {"/metrics", "identity", false, up},
        {"/api/stations", "gzip, deflate, br", true, R"("station":5)"},
        {"/api/stations", "identity", false, R"("station":5)"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as the rows share the same checks.
        const QString row = QStringLiteral("%1 with \"%2\"").arg(c.path, c.acceptEncoding);
        QNetworkAccessManager manager;
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(c.path)));
        // Set by hand, Qt neither adds nor undoes an encoding: the bytes come as sent. (Empty, it
        // would ask for gzip itself.)
        request.setRawHeader("Accept-Encoding", c.acceptEncoding);
        QNetworkReply* reply = manager.get(request);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QVERIFY2(reply->error() == QNetworkReply::NoError, qPrintable(row));
        QByteArray body = reply->readAll();
        // A header that was not sent reads as an empty array, so the plain cases also prove that
        // no encoding is claimed.
        QCOMPARE(reply->rawHeader("Content-Encoding"), c.gzip ? QByteArray("gzip") : QByteArray());
        delete reply;
        if (c.gzip) {
            // Debian's gzip, not our own code, reads what the monitor compressed.
            ScopedProcess gunzip;
            // With -dc gzip reads standard input and writes the plain bytes to standard output.
            QVERIFY(gunzip.start("gzip", {"-dc"}));
            gunzip.process().write(body);
            // Without the end of input gzip would wait for more, and the wait below would run out.
            gunzip.process().closeWriteChannel();
            QVERIFY(gunzip.process().waitForFinished(10000));
            QVERIFY2(gunzip.process().exitCode() == 0, qPrintable(row));
            body = gunzip.process().readAllStandardOutput();
        }
        QVERIFY2(body.contains(c.expected), qPrintable(row + "\n" + body.left(2000)));
    }
}

void TestMonitorPrometheus::prometheusSeesTheSensors() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    tlx::test::SimSensor hall;
    tlx::test::SimSensor cellar;
    // One simulator answers for both stations of this line. The option naming station 2 prepares
    // toggleMute(), which later silences that station alone.
    QVERIFY(hall.start(dir.filePath("hall"), {"--stations", "1,2", "--mute-on-usr2", "2",
                                              "--temperature", "21.5", "--humidity", "40"}));
    QVERIFY(cellar.start(dir.filePath("cellar"), {"--address", "5", "--temperature", "-3.25"}));
    const QString config = dir.filePath("monitor.yaml");
    QVERIFY(writeFile(config, QStringLiteral("lines:\n"
                                             "  - name: hall\n"
                                             "    port: %1\n"
                                             "    interval: 200ms\n"
                                             "    timeout: 100ms\n"
                                             "    stations:\n"
                                             "      - {station: 1, name: Office, location: F2}\n"
                                             "      - {station: 2, name: Lab}\n"
                                             "  - name: cellar\n"
                                             "    port: %2\n"
                                             "    interval: 200ms\n"
                                             "    stations: [{station: 5}]\n"
                                             "http:\n"
                                             "  listen: 127.0.0.1:0\n")
                                  .arg(dir.filePath("hall"), dir.filePath("cellar"))
                                  .toUtf8()));

    tlx::test::MonitorProcess monitor;
    QVERIFY(monitor.start({"--config", config}));
    const quint16 port = monitor.waitForPort();
    QVERIFY2(port != 0, qPrintable(monitor.log()));
    const QUrl metricsUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port));
    // The encoding checks and promtool need a page with a polled station on it, so nothing goes on
    // before the cellar's first good reading.
    QTRY_VERIFY_WITH_TIMEOUT(
        httpGet(metricsUrl)
            .value_or("")
            .contains(R"(tlx3097_up{line="cellar",location="",name="",station="5"} 1)"),
        10000);

    answersEachEncoding(port);

    // promtool, Prometheus' own linter, on what the monitor serves.
    ScopedProcess promtool;
    // Given no file, promtool reads the metrics from standard input; a complaint shows as an exit
    // code other than 0.
    QVERIFY(promtool.start(promtool_, {"check", "metrics"}));
    promtool.process().write(*httpGet(metricsUrl));
    promtool.process().closeWriteChannel();
    QVERIFY(promtool.process().waitForFinished(10000));
    QVERIFY2(promtool.process().exitCode() == 0, promtool.process().readAllStandardOutput() +
                                                     promtool.process().readAllStandardError());

    // Prometheus is told its port on the command line, so the number must be chosen before the
    // start and kept for query().
    prometheusPort_ = freeLoopbackPort();
    // One scrape a second; Prometheus' default of one a minute would outlast the waits below.
    QVERIFY(writeFile(dir.filePath("prometheus.yml"),
                      QStringLiteral("global:\n"
                                     "  scrape_interval: 1s\n"
                                     "scrape_configs:\n"
                                     "  - job_name: tlx3097\n"
                                     "    static_configs:\n"
                                     "      - targets: ['127.0.0.1:%1']\n")
                          .arg(port)
                          .toUtf8()));
    ScopedProcess prometheus;
    QVERIFY(prometheus.start(
        prometheus_, {"--config.file=" + dir.filePath("prometheus.yml"),
                      "--storage.tsdb.path=" + dir.filePath("data"),
                      QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(prometheusPort_)}));

    // A PromQL selector ignores labels it does not name, so line and station are enough to pick
    // one series, whatever the station's name and location.
    const QString office = R"({line="hall",station="1"})";
    const QString lab = R"({line="hall",station="2"})";
    // This wait also covers Prometheus' own start: until it answers, query() gives an empty text
    // and the comparison is tried again.
    QTRY_COMPARE_WITH_TIMEOUT(query("tlx3097_temperature_celsius" + office), QString("21.5"),
                              30000);
    // No further wait: the scrape that brought the temperature brought the humidity with it.
    QCOMPARE(query("tlx3097_relative_humidity_ratio" + office), QString("0.4"));
    QTRY_COMPARE_WITH_TIMEOUT(query(R"(tlx3097_temperature_celsius{line="cellar"})"),
                              QString("-3.25"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(query("tlx3097_up" + lab), QString("1"), 10000);
    QCOMPARE(query(R"(tlx3097_up{name="Office"})"), QString("1"));
    // Each line's load, and the monitor's own scrape, as Prometheus (asking for gzip) stores them.
    QCOMPARE(query(R"(tlx3097_line_open{line="hall"})"), QString("1"));
    // The config's 200 ms appear in seconds, as 0.2.
    QCOMPARE(query(R"(tlx3097_line_interval_seconds{line="cellar"})"), QString("0.2"));
    // Durations vary, so they only have to be above zero. A missing series fails as well, because
    // an empty text converts to 0.
    QVERIFY(query(R"(tlx3097_line_round_duration_seconds{line="hall"})").toDouble() > 0);
    QVERIFY(query("tlx3097_scrape_duration_seconds").toDouble() > 0);

    // The lab's sensor falls silent: up goes to 0 and its temperature leaves Prometheus.
    QCOMPARE(hall.toggleMute(), "silent 2");
    QTRY_COMPARE_WITH_TIMEOUT(query("tlx3097_up" + lab), QString("0"), 15000);
    // Prometheus marks a series stale once a scrape no longer carries it, so the query finds
    // nothing. Had the monitor gone on exporting the old value, the text would stay "21.5".
    QTRY_COMPARE_WITH_TIMEOUT(query("tlx3097_temperature_celsius" + lab), QString(), 15000);
    QVERIFY(query(R"(tlx3097_exchanges_total{line="hall",station="2",result="timeout"})").toInt() >
            0);
    // Station 1 shares the port with the silent station and must keep its reading.
    QCOMPARE(query("tlx3097_temperature_celsius" + office), QString("21.5"));

    QCOMPARE(hall.toggleMute(), "answering 2");
    QTRY_COMPARE_WITH_TIMEOUT(query("tlx3097_temperature_celsius" + lab), QString("21.5"), 45000);

    QCOMPARE(prometheus.stop(10000), 0);
    QCOMPARE(monitor.stop(), 0);
    QVERIFY2(monitor.log().contains("station 2 (Lab) does not answer (timeout)"),
             qPrintable(monitor.log()));
}

QTEST_GUILESS_MAIN(TestMonitorPrometheus)
#include "test_monitor_prometheus.moc"
