#include "monitor/http/http_server.h"
#include "monitor/poller_threads.h"
#include "monitor/station_board.h"
#include "support/sim_sensor.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace tlx::monitor;

// The pollers on their own threads: an HTTP answer that holds the main thread (as a slow scrape
// does) holds up no poll, and costs no station a time-out.
class TestPollerThreads : public QObject {
    Q_OBJECT

private slots:
    void stalledHttpDoesNotStopPolling();
};

void TestPollerThreads::stalledHttpDoesNotStopPolling() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("line");
    tlx::test::SimSensor sensor;
    QVERIFY(sensor.start(link, {"--stations", "1,2"}));

    LineConfig line;
    line.name = "a";
    line.endpoint = link;
    line.interval = std::chrono::milliseconds(100);
    line.timeout = std::chrono::milliseconds(500);
    line.stations = {{1, {}, {}}, {2, {}, {}}};
    const MonitorConfig config{{line}, {}, {}, {}};
    StationBoard board(config);
    QList<QDateTime> taken;
    connect(&board, &StationBoard::stationChanged, this, [&](const StationView& status) {
        if (status.station == 1 && status.current)
            taken.append(status.current->time);
    });

    http::HttpServer http;
    QDateTime stallStart;
    QDateTime stallEnd;
    http.server().route("/stall", [&] {
        stallStart = QDateTime::currentDateTimeUtc();
        QThread::msleep(1500);
        stallEnd = QDateTime::currentDateTimeUtc();
        return QStringLiteral("late");
    });
    QVERIFY(http.listen({QStringLiteral("127.0.0.1"), 0}).isEmpty());

    PollerThreads pollers(config, dir.path(), board);
    pollers.start();
    QTRY_VERIFY_WITH_TIMEOUT(!taken.isEmpty(), 10000);

    QNetworkAccessManager client;
    QNetworkReply* reply = client.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/stall").arg(http.port()))));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->readAll(), "late");
    reply->deleteLater();

    // The readings taken while the main thread stood still arrive once it runs again.
    const auto duringStall = [&] {
        return std::count_if(taken.cbegin(), taken.cend(), [&](const QDateTime& time) {
            return time > stallStart && time < stallEnd;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(duringStall() >= 3, 10000);
    for (int station : {1, 2})
        QCOMPARE(board.find("a", station)->results[static_cast<int>(PollResult::Timeout)], 0u);
}

QTEST_GUILESS_MAIN(TestPollerThreads)
#include "test_poller_threads.moc"
