#include "monitor/http/http_server.h"
#include "monitor/poller_threads.h"
#include "monitor/station_board.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"
#include "support/sim_sensor.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace tlx::monitor;

namespace {

// Line "a" on the simulator's pseudo-terminal at link, its stations polled every 100 ms.
LineConfig lineAt(const QString& link, const QList<int>& stations,
                  std::chrono::milliseconds timeout) {
    LineConfig line;
    line.name = "a";
    line.endpoint = link;
    line.interval = std::chrono::milliseconds(100);
    line.timeout = timeout;
    for (const int station : stations)
        line.stations.append({station, {}, {}});
    return line;
}

} // namespace

// The pollers on their own threads: an HTTP answer that holds the main thread (as a slow scrape
// does) holds up no poll, and costs no station a time-out; requests forwarded to a line go out
// and come back on its poller's thread.
class TestPollerThreads : public QObject {
    Q_OBJECT

private slots:
    void stalledHttpDoesNotStopPolling();
    void forwardsBeyondTheRoundsShareWaitOnThePollersThread();
};

void TestPollerThreads::stalledHttpDoesNotStopPolling() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("line");
    tlx::test::SimSensor sensor;
    QVERIFY(sensor.start(link, {"--stations", "1,2"}));

    const MonitorConfig config{{lineAt(link, {1, 2}, std::chrono::milliseconds(500))}, {}, {}, {}};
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

// A round lets one forwarded request in: the two behind it go in the next rounds, sent from the
// poller's thread like the first, so that the one to a silent station ends at its time-out and
// the line goes on.
void TestPollerThreads::forwardsBeyondTheRoundsShareWaitOnThePollersThread() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("line");
    tlx::test::SimSensor sensor;
    QVERIFY(sensor.start(link, {"--stations", "1"}));

    LineConfig line = lineAt(link, {1}, std::chrono::milliseconds(100));
    line.serve = ServeConfig{};
    line.serve->forwardsPerRound = 1;
    const MonitorConfig config{{line}, {}, {}, {}};
    StationBoard board(config);
    struct Heard {
        tlx::modbus::Status status;
        bool onPollersThread;
    };
    // Outlives the pollers, which answer whatever still waits as they end.
    QList<Heard> heard;
    PollerThreads pollers(config, dir.path(), board);
    pollers.start();
    QTRY_VERIFY_WITH_TIMEOUT(board.find("a", 1)->state == StationState::Answering, 10000);

    QVERIFY(pollers.post("a", [this, &heard](LinePoller& poller) {
        for (const quint8 station : {1, 9, 1})
            poller.forward(
                tlx::protocol::registerRead(station, tlx::protocol::Temperature, 1), 0,
                [this, &heard, &poller](const tlx::modbus::Outcome& outcome) {
                    const Heard one{outcome.status, QThread::currentThread() == poller.thread()};
                    QMetaObject::invokeMethod(this, [&heard, one] { heard.append(one); });
                });
    }));
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 3, 5000);
    const QList<tlx::modbus::Status> expected{
        tlx::modbus::Status::Ok, tlx::modbus::Status::NoAnswer, tlx::modbus::Status::Ok};
    for (qsizetype i = 0; i < heard.size(); ++i) {
        QCOMPARE(heard[i].status, expected[i]);
        QVERIFY(heard[i].onPollersThread);
    }
}

QTEST_GUILESS_MAIN(TestPollerThreads)
#include "test_poller_threads.moc"
