/*
 * Drives the monitor program from outside, through its arguments, signals, exit codes and output.
 * Before each test init() makes a new directory and starts a sensor at station 3, and
 * writeConfig() points a config at it. Runs that are expected to end by themselves go through
 * runToEnd(); tests of a running service use MonitorProcess and watch its log and /metrics. The
 * exit codes told apart are 0 for success, 1 for an address in use, 2 for a wrong option and 3 for
 * a config that is faulty or cannot be read.
 */
#include "monitor/monitor_process.h"
#include "support/sim_sensor.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using tlx::test::httpGet;
using tlx::test::MonitorProcess;

// tlx3097-monitor as systemd runs it: its options and exit codes, a bad file refused with every
// error's place, SIGHUP reading the file again, SIGTERM ending it cleanly, and the MQTT section
// reaching a real mosquitto.
class TestMonitorService : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Qt Test calls this after each test, failed ones included. The sensor is a member and
    // outlives the test, and its port lies in the directory that the next init() replaces, so it
    // has to go first.
    void cleanup() { sensor_.vanish(); }
    void helpAndVersion();
    void checkConfig_data();
    void checkConfig();
    void refusesToStartOnABadFile();
    void busyAddressIsAFailure();
    void hangUpReadsTheFileAgain();
    void publishesToTheBrokerOfItsFile();

private:
    QString writeConfig(const QString& stationName, const QString& listen = "127.0.0.1:0");
    static int runToEnd(const QStringList& arguments, QString* out, QString* err);

    std::unique_ptr<QTemporaryDir> dir_;
    QString config_;
    tlx::test::SimSensor sensor_;
};

// Runs before each test function and each row of checkConfig(). Assigning the new directory
// deletes the one of the test before.
void TestMonitorService::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    config_ = dir_->filePath("monitor.yaml");
    QVERIFY(sensor_.start(dir_->filePath("line"), {"--address", "3"}));
}

// Replaces the whole file at config_, so a second call is how a test edits the configuration. The
// file closes on return, so the caller may signal the monitor straight away. An empty result means
// it could not be opened.
QString TestMonitorService::writeConfig(const QString& stationName, const QString& listen) {
    QFile file(config_);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The placeholders are filled by number and not by position: the port comes first in the text
    // but is %3, the third argument.
    file.write(QStringLiteral("lines:\n"
                              "  - name: a\n"
                              "    port: %3\n"
                              "    interval: 200ms\n"
                              "    stations: [{station: 3, name: %1}]\n"
                              "http: {listen: \"%2\"}\n")
                   .arg(stationName, listen, dir_->filePath("line"))
                   .toUtf8());
    return config_;
}

// Gives the exit code, or -1 for a program that crashed or still runs after 10 s; in the latter
// case out and err keep what they held. It suits only calls that end without a signal.
int TestMonitorService::runToEnd(const QStringList& arguments, QString* out, QString* err) {
    QProcess process;
    process.start(TLX_MONITOR_PATH, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        // Waits for the killed process to be gone before its QProcess is destroyed.
        process.waitForFinished();
        return -1;
    }
    *out = QString::fromLocal8Bit(process.readAllStandardOutput());
    *err = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestMonitorService::helpAndVersion() {
    QString out, err;
    QCOMPARE(runToEnd({"--version"}, &out, &err), 0);
    QCOMPARE(out.trimmed(), "tlx3097-monitor " TLX_VERSION);
    QCOMPARE(runToEnd({"--help"}, &out, &err), 0);
    QVERIFY(out.contains("--check-config") && out.contains("SIGHUP") && out.contains("Exit codes"));
    // An unknown option has an exit code of its own, and the message names it.
    QCOMPARE(runToEnd({"--colour"}, &out, &err), 2);
    QVERIFY(err.contains("colour"));
}

// Each row is a config, the exit code of --check-config and the complete list of lines on standard
// error. An empty list therefore demands silence there.
void TestMonitorService::checkConfig_data() {
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("good") << QByteArray(
                                 "lines:\n- {name: a, port: COM1, stations: [{station: 1}]}\n")
                          << 0 << QStringList{};
    QTest::newRow("two faults, both reported")
        << QByteArray("lines:\n- name: a\n  port: COM1\n  baud: 1200\n  stations:\n"
                      "  - {station: 1}\n  - {station: 1}\n")
        << 3
        << QStringList{
               "monitor.yaml:4:9: baud must be one of 4800, 9600, 14400, 19200, not \"1200\"",
               "monitor.yaml:7:15: station 1 is on this line twice"};
    // The wire time of a round with one dead station against the interval: 30 reads of 26 ms
    // and two tries of 122 ms fit 1 s at 9600 baud, one station more does not.
    const auto lineWith = [](const char* port, int stations, const QByteArray& more = {}) {
        // Builds one line with stations 1 to the given number; 2 gives [{station: 1}, {station:
        // 2}]. The text in more follows as further keys of the same line, so it has to be indented
        // by two spaces. No interval is set, which leaves the 1000 ms that the warnings quote.
        QByteArray yaml = QByteArray("lines:\n- name: a\n  port: ") + port + "\n  stations: [";
        for (int s = 1; s <= stations; ++s)
            yaml += (s > 1 ? ", {station: " : "{station: ") + QByteArray::number(s) + "}";
        return yaml + "]\n" + more;
    };
    QTest::newRow("30 stations fit 1 s at 9600 baud") << lineWith("COM1", 30) << 0 << QStringList{};
    // The sum counts one station as dead: 30 reads and two tries. The rounded figures would give
    // 30 × 26 + 2 × 122 = 1024, so the 1018 comes from unrounded times.
    QTest::newRow("31 do not: warned, still good")
        << lineWith("COM1", 31) << 0
        << QStringList{"monitor.yaml:2:3: warning: line a: 31 stations at 9600 baud need up to "
                       "1018 ms a round (26 ms a read, 2 × 122 ms for a dead station's tries), "
                       "more than the interval of 1000 ms; a round will often run late (an "
                       "estimate from the wire time alone: a USB adapter's latency timer adds to "
                       "every read)"};
    // Two retries make three tries: one read of 13 ms and 3 × 400 ms give 1213 ms, so even two
    // stations overrun the second.
    QTest::newRow("a long time-out with retries")
        << lineWith("COM1", 2, "  baud: 19200\n  timeout: 400ms\n  retries: 2\n") << 0
        << QStringList{"monitor.yaml:2:3: warning: line a: 2 stations at 19200 baud need up to "
                       "1213 ms a round (13 ms a read, 3 × 400 ms for a dead station's tries), "
                       "more than the interval of 1000 ms; a round will often run late (an "
                       "estimate from the wire time alone: a USB adapter's latency timer adds to "
                       "every read)"};
    QTest::newRow("a gateway's wire is not timed from here")
        << lineWith("tcp://127.0.0.1:502", 60) << 0 << QStringList{};
}

void TestMonitorService::checkConfig() {
    QFETCH(QByteArray, yaml);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);
    QFile file(config_);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(yaml) == yaml.size());
    file.close();

    QString out, err;
    QCOMPARE(runToEnd({"--check-config", config_}, &out, &err), exitCode);
    // Warnings go to standard error; the file is still good.
    QCOMPARE(out, exitCode == 0 ? config_ + ": ok\n" : QString());
    // Splitting an empty text would give a list with one empty entry, which is not equal to the
    // empty list of the silent rows.
    QStringList lines = err.isEmpty() ? QStringList() : err.trimmed().split('\n');
    // Takes the temporary directory out of each message, so the rows can hold fixed texts that
    // begin with monitor.yaml.
    for (QString& line : lines)
        line.replace(dir_->path() + "/", QString());
    QCOMPARE(lines, messages);
}

void TestMonitorService::refusesToStartOnABadFile() {
    QFile file(config_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("lines:\n- {name: a, port: COM1, stations: [{station: 0}]}\n");
    file.close();
    QString out, err;
    QCOMPARE(runToEnd({"--config", config_}, &out, &err), 3);
    QCOMPARE(err, config_ + ":2:46: station must be a whole number from 1 to 247, not \"0\"\n");
    QCOMPARE(runToEnd({"--config", dir_->filePath("missing.yaml")}, &out, &err), 3);
    QVERIFY2(err.startsWith(dir_->filePath("missing.yaml") + ": cannot read it"), qPrintable(err));
}

void TestMonitorService::busyAddressIsAFailure() {
    // Holds the port until the test ends, so the monitor cannot get it.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    writeConfig("Office", QStringLiteral("127.0.0.1:%1").arg(holder.serverPort()));
    QString out, err;
    QCOMPARE(runToEnd({"--config", config_}, &out, &err), 1);
    QVERIFY2(err.contains(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(holder.serverPort())),
             qPrintable(err));
}

void TestMonitorService::hangUpReadsTheFileAgain() {
    writeConfig("Office");
    MonitorProcess monitor;
    QVERIFY(monitor.start({"--config", config_}));
    // Not const: the config asks for port 0, so the address may change when the file is read
    // again, and the port is then read anew from the log.
    quint16 port = monitor.waitForPort();
    QVERIFY2(port != 0, qPrintable(monitor.log()));
    const QString up = R"(tlx3097_up{line="a",location="",name="%1",station="3"} 1)";
    QTRY_VERIFY_WITH_TIMEOUT(httpGet(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port))
                                 .value_or("")
                                 .contains(up.arg("Office").toUtf8()),
                             10000);
    const auto pid = static_cast<pid_t>(monitor.process().processId());
    // The station's good polls so far, under the name it has.
    const auto polls = [&](const QString& name) {
        // The lambda holds port by reference, so it follows the new address after the reload.
        const QString metrics = QString::fromUtf8(
            httpGet(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port)).value_or(""));
        // Matches one sample with its labels in the order exported. Without a match the result is
        // -1, which tells a name that is no longer exported from a counter at 0.
        const QRegularExpression sample(
            QStringLiteral(R"(tlx3097_exchanges_total\{line="a",location="",name="%1",)"
                           R"(result="ok",station="3"\} (\d+))")
                .arg(name));
        const QRegularExpressionMatch match = sample.match(metrics);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    // Enough that a line started anew could not have counted as many again by the check below.
    QTRY_VERIFY_WITH_TIMEOUT(polls("Office") >= 15, 10000);
    const int pollsBefore = polls("Office");

    // A good file that only renames the station: the line keeps its poller and its counters,
    // and the new name is the label from then on, on the port the file names.
    writeConfig("Kitchen");
    ::kill(pid, SIGHUP);
    // The start has written this text once, so a count of 2 means the reload is complete.
    QTRY_COMPARE_WITH_TIMEOUT(monitor.log().count("polling 1 station(s) on 1 line(s)"), 2, 10000);
    QVERIFY2(monitor.log().contains("1 line(s) kept as they run, 0 started anew"),
             qPrintable(monitor.log()));
    // The file's warning (one station's dead tries outlast 200 ms) at start and again now.
    QCOMPARE(monitor.log().count("monitor.yaml:2:5: warning: line a: 1 stations"), 2);
    // The log keeps the addresses of the start and of the reload, so the loop runs through all
    // matches and keeps the newest.
    QString last;
    for (auto it = QRegularExpression("metrics on http://[^ ]+:(\\d+)/").globalMatch(monitor.log());
         it.hasNext();)
        last = it.next().captured(1);
    port = static_cast<quint16>(last.toUInt());
    QTRY_VERIFY_WITH_TIMEOUT(httpGet(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port))
                                 .value_or("")
                                 .contains(up.arg("Kitchen").toUtf8()),
                             10000);
    // With at least 15 polls before the reload, a counter that had begun again at 0 would still be
    // behind; one that was kept can only have grown.
    QVERIFY2(polls("Kitchen") >= pollsBefore, qPrintable(QString::number(polls("Kitchen"))));
    QCOMPARE(polls("Office"), -1);

    // A broken file: said so, and the running configuration goes on.
    QFile broken(config_);
    // Opening for writing empties the file, and the bracket left open makes the new content
    // invalid YAML.
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("lines: [\n");
    broken.close();
    ::kill(pid, SIGHUP);
    QVERIFY(monitor.waitForLog(QRegularExpression("the running one stays")).hasMatch());
    // Asked once, without retries: the service must not have stopped answering, and its port and
    // station name are the ones from before.
    QVERIFY(httpGet(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port))
                .value_or("")
                .contains(up.arg("Kitchen").toUtf8()));

    QCOMPARE(monitor.stop(), 0);
    // Looked at after the exit, so this has to be the last line the monitor wrote.
    QVERIFY(monitor.log().endsWith("stopping\n"));
}

void TestMonitorService::publishesToTheBrokerOfItsFile() {
    const QString broker = QStandardPaths::findExecutable("mosquitto");
    const QString subscriber = QStandardPaths::findExecutable("mosquitto_sub");
    if (broker.isEmpty() || subscriber.isEmpty())
        QSKIP("mosquitto is not installed (Debian packages mosquitto, mosquitto-clients)");
    const quint16 port = freeLoopbackPort();
    QFile brokerConfig(dir_->filePath("mosquitto.conf"));
    QVERIFY(brokerConfig.open(QIODevice::WriteOnly));
    // Anonymous clients are allowed because neither the monitor's mqtt section nor the subscriber
    // gives a user name.
    brokerConfig.write(
        QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n").arg(port).toUtf8());
    brokerConfig.close();
    ScopedProcess mosquitto;
    QVERIFY(mosquitto.start(broker, {"-c", brokerConfig.fileName()}));
    // The lambda is called anew at each try, with a fresh socket, until the broker accepts a
    // connection; only then are the monitor and the subscriber started.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        }(),
        5000);

    writeConfig("Office");
    QFile file(config_);
    // Appends to the file writeConfig() has closed; its last line ends with a line break, so mqtt
    // becomes a top-level key of its own.
    QVERIFY(file.open(QIODevice::Append));
    file.write(QStringLiteral("mqtt: {host: 127.0.0.1, port: %1, client_id: test-monitor}\n")
                   .arg(port)
                   .toUtf8());
    file.close();
    MonitorProcess monitor;
    QVERIFY(monitor.start({"--config", config_}));

    // The simulated sensor's reading, retained under the default prefix.
    ScopedProcess watcher;
    // The subscriber ends after one message or after 20 s, and the 25 s below let it reach its own
    // limit first. As the message is retained, it arrives even if it was published before the
    // subscription. The topic carries the line's name and the station's number.
    QVERIFY(watcher.start(subscriber, {"-h", "127.0.0.1", "-p", QString::number(port), "-t",
                                       "tlx3097/a/3/state", "-C", "1", "-W", "20"}));
    QVERIFY(watcher.process().waitForFinished(25000));
    const QByteArray state = watcher.process().readAllStandardOutput();
    // init() sets only the sensor's address, so 25 and 60 are the simulator's own default
    // readings.
    QVERIFY2(state.contains("\"temperature\":25") && state.contains("\"humidity\":60"),
             state + monitor.log().toUtf8());
    QCOMPARE(monitor.stop(), 0);
}

QTEST_GUILESS_MAIN(TestMonitorService)
#include "test_monitor_service.moc"
