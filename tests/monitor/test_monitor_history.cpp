// tlx3097-monitor's history in its SQLite file, as the service runs: kept across a SIGTERM and
// a SIGKILL, and polling going on when the file is no database or its folder cannot be made.
#include "monitor/monitor_process.h"
#include "support/sim_sensor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using tlx::test::httpGet;
using tlx::test::MonitorProcess;

// Every row gets its own folder and simulated sensor, and the monitor runs as a real process that
// is asked over HTTP. The configuration file is written once per test, so a second start finds the
// same history path.
class TestMonitorHistory : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test row, not just once for the class.
    void init();
    // Runs after every row, a failed one included, so that init() can start the sensor again for
    // the next.
    void cleanup() { sensor_.vanish(); }
    void trendIsServedAfterARestart_data();
    void trendIsServedAfterARestart();
    void faultyFileLeavesPollingGoing_data();
    void faultyFileLeavesPollingGoing();

private:
    void writeConfig(const QString& historyPath);
    quint16 start(MonitorProcess& monitor);
    // The history's times and whether each is a gap, from /api/history.
    QList<QPair<qint64, bool>> history(quint16 port);

    // A pointer, as a QTemporaryDir cannot be assigned anew: replacing it in init() deletes the
    // previous row's folder with its contents.
    std::unique_ptr<QTemporaryDir> dir_;
    QString config_;
    tlx::test::SimSensor sensor_;
};

void TestMonitorHistory::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    config_ = dir_->filePath("monitor.yaml");
    QVERIFY(sensor_.start(dir_->filePath("line"), {"--address", "3"}));
}

// The port is the path the simulator was started on, and station 3 matches its address. Listening
// on port 0 lets the system choose a free one, so nothing here may assume its number. A QVERIFY
// that fails in here only leaves this helper; the calling test runs on.
void TestMonitorHistory::writeConfig(const QString& historyPath) {
    QFile file(config_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("lines:\n"
                              "  - {name: a, port: %1, interval: 200ms, stations: [{station: 3}]}\n"
                              "http: {listen: \"127.0.0.1:0\"}\n"
                              "history: {path: \"%2\"}\n")
                   .arg(dir_->filePath("line"), historyPath)
                   .toUtf8());
}

// Gives 0 when the process does not start, so callers compare with 0 and show the log.
quint16 TestMonitorHistory::start(MonitorProcess& monitor) {
    if (!monitor.start({"--config", config_}))
        return 0;
    return monitor.waitForPort();
}

// A request that fails turns into an empty body and so an empty list, which lets the QTRY macros
// simply ask again. The two arrays run in parallel: a null temperature marks its time as a gap.
QList<QPair<qint64, bool>> TestMonitorHistory::history(quint16 port) {
    const QJsonObject body =
        QJsonDocument::fromJson(
            httpGet(QStringLiteral("http://127.0.0.1:%1/api/history?line=a&station=3").arg(port))
                .value_or(""))
            .object();
    QList<QPair<qint64, bool>> points;
    const QJsonArray times = body["time"].toArray();
    const QJsonArray temperatures = body["temperature"].toArray();
    for (qsizetype i = 0; i < times.size(); ++i)
        points.append({qint64(times[i].toDouble()), temperatures[i].isNull()});
    return points;
}

void TestMonitorHistory::trendIsServedAfterARestart_data() {
    QTest::addColumn<bool>("kill");
    QTest::newRow("SIGTERM: nothing lost") << false;
    QTest::newRow("SIGKILL: at most the last batch lost") << true;
}

void TestMonitorHistory::trendIsServedAfterARestart() {
    QFETCH(bool, kill);
    // The folder "state" does not exist yet, so the monitor has to make it.
    const QString path = dir_->filePath("state/history.sqlite");
    writeConfig(path);
    // Declared outside the block, whose end destroys the first monitor before the second one opens
    // the same file.
    QList<QPair<qint64, bool>> before;
    {
        MonitorProcess monitor;
        const quint16 port = start(monitor);
        QVERIFY2(port != 0, qPrintable(monitor.log()));
        // The assignment is part of the condition, so before holds the answer that first had five
        // points, about a second's worth at 200 ms.
        QTRY_VERIFY_WITH_TIMEOUT((before = history(port)).size() >= 5, 15000);
        if (kill) {
            // Ten polls (two batches at least) later, the points seen before are on disk.
            QTRY_VERIFY_WITH_TIMEOUT(history(port).size() >= before.size() + 10, 15000);
            // SIGKILL leaves the process no chance to write anything more. For this row before
            // stays the older list, as the newest points may be lost.
            monitor.process().kill();
            QVERIFY(monitor.process().waitForFinished());
        } else {
            // Taken again just before the stop: after a SIGTERM even the newest of these points
            // must come back.
            before = history(port);
            QCOMPARE(monitor.stop(), 0);
        }
    }
    // Looks at the file as the kill left it, so it has to run before the second monitor opens it.
    // Without the sqlite3 tool this part is left out.
    if (kill && !QStandardPaths::findExecutable("sqlite3").isEmpty()) {
        QProcess check;
        check.start("sqlite3", {path, "PRAGMA integrity_check"});
        QVERIFY(check.waitForFinished(10000));
        QCOMPARE(check.readAllStandardOutput().trimmed(), "ok");
    }

    MonitorProcess again;
    const quint16 port = start(again);
    QVERIFY2(port != 0, qPrintable(again.log()));
    // Asked once, without retries: the stored points must be there as soon as the port answers.
    const QList<QPair<qint64, bool>> after = history(port);
    QVERIFY2(after.size() > before.size(), qPrintable(again.log()));
    // Compares times and gap marks, so a stored point may not come back changed, moved or doubled.
    // In the SIGKILL row more points may follow before the gap, which is why the search below runs
    // on to the end.
    QCOMPARE(after.mid(0, before.size()), before);
    // The time the monitor was away is a gap, never a line drawn across it.
    const auto firstGap = std::find_if(after.begin() + before.size(), after.end(),
                                       [](const auto& point) { return point.second; });
    QVERIFY(firstGap != after.end());
}

void TestMonitorHistory::faultyFileLeavesPollingGoing_data() {
    QTest::addColumn<QString>("fault");
    // A regular expression, hence the escaped dots.
    QTest::addColumn<QString>("log");
    QTest::newRow("not a database") << "corrupt"
                                    << "moved to .*history\\.sqlite\\.corrupt-";
    QTest::newRow("folder cannot be made") << "blocked"
                                           << "history paused: cannot open";
}

void TestMonitorHistory::faultyFileLeavesPollingGoing() {
    QFETCH(QString, fault);
    QFETCH(QString, log);
    // 15 characters 300 times, 4500 bytes that do not begin with SQLite's file header.
    const QByteArray junk = QByteArray("no SQLite here ").repeated(300);
    QVERIFY(QDir().mkpath(dir_->filePath("state")));
    // Written for both rows: in one it is the history file itself, in the other it takes the place
    // of a folder.
    QFile file(dir_->filePath("state/history.sqlite"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(junk);
    file.close();
    // "blocked": the file stands where the history's folder should be.
    const QString path = fault == "corrupt" ? file.fileName() : file.fileName() + "/history.sqlite";
    writeConfig(path);

    MonitorProcess monitor;
    const quint16 port = start(monitor);
    QVERIFY2(port != 0, qPrintable(monitor.log()));
    QVERIFY2(monitor.waitForLog(QRegularExpression(log)).hasMatch(), qPrintable(monitor.log()));
    // The station has neither name nor location in the configuration, so both labels are there but
    // empty.
    const QByteArray up = R"(tlx3097_up{line="a",location="",name="",station="3"} 1)";
    QTRY_VERIFY_WITH_TIMEOUT(
        httpGet(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port)).value_or("").contains(up),
        15000);
    // Holds for the blocked row as well, where the configured file cannot exist: recent points are
    // served without it.
    QTRY_VERIFY_WITH_TIMEOUT(history(port).size() >= 3, 15000);
    if (fault == "corrupt") {
        const QStringList aside =
            QDir(dir_->filePath("state")).entryList({"history.sqlite.corrupt-*"}, QDir::Files);
        // Exactly one file set aside, with its bytes untouched: a file that is no database is
        // moved, not deleted or overwritten.
        QCOMPARE(aside.size(), 1);
        QFile kept(dir_->filePath("state/" + aside[0]));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), junk);
    }
    // A faulty history file must not turn a normal stop into a failure code.
    QCOMPARE(monitor.stop(), 0);
}

QTEST_GUILESS_MAIN(TestMonitorHistory)
#include "test_monitor_history.moc"
