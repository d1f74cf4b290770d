/*
 * Runs the real command-line program as a child process against a simulated sensor, and checks its
 * exit code, its output and the CSV record it leaves. A test starts the simulator on the path in
 * link_, passes that same path as --port, and either lets runCli wait for the end or uses startCli
 * to type and send signals along the way. Sensor state lives in the simulator between runs, so a
 * later command in a test sees what an earlier one wrote. The order of the commands inside a test
 * therefore matters.
 */
#include "support/cli_process.h"
#include "support/sim_sensor.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

using Run = tlx::test::CliRun;
using tlx::test::runCli;
using tlx::test::startCli;
using tlx::test::waitForError;

namespace {

Run finished(QProcess& cli) {
    return tlx::test::finishedCli(cli);
}

// Output that is no JSON object gives an empty object, so a wrong answer shows up as a failed
// comparison in the caller, not as a crash.
QJsonObject json(const Run& run) {
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

// The first line is the CSV header. A file with the header alone, or with nothing, gives an empty
// list.
QStringList recordRows(const QString& path) {
    return tlx::test::fileLines(path).mid(1);
}

} // namespace

// scan, doctor, calibrate and commission against the simulated sensor on a pseudo-terminal.
class TestCliCommissioning : public QObject {
    Q_OBJECT

private slots:
    // One test object serves all slots, so the folder is replaced here before each of them. A
    // record left by an earlier test would otherwise make addresses count as used.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        link_ = dir_->filePath("com1");
        record_ = dir_->filePath("batch.csv");
    }

    // Sensors at three stations at 9600 baud and one at 19200: each found at its own rate.
    void scanFindsEachSensorAtItsRate() {
        QVERIFY(sensor_.start(link_, {"--temperature", "21.5", "--humidity", "40", "--sensor-baud",
                                      "9600", "--stations", "1,7,30,3@19200"}));
        // Rows come by rate first and by station second, which is why station 3 at 19200 stands
        // after station 30 at 9600.
        const Run run = runCli({"scan", "--port", link_, "--range", "1-30", "--timeout", "50"});
        QCOMPARE(run.exitCode, 0);
        // Standard output is no terminal: the table alone, no progress bar.
        QCOMPARE(run.out, "baud\tstation\treading\n"
                          "9600\t1\t21.50 °C, 40.00 %RH\n"
                          "9600\t7\t21.50 °C, 40.00 %RH\n"
                          "9600\t30\t21.50 °C, 40.00 %RH\n"
                          "19200\t3\t21.50 °C, 40.00 %RH\n");
        QVERIFY2(run.err.contains("124 tries, at most"), qPrintable(run.err));
    }

    void scanStopsAtCtrlCWithWhatItFound() {
        QVERIFY(sensor_.start(link_, {"--temperature", "21.5", "--humidity", "40"}));
        QProcess cli;
        startCli(cli, {"scan", "--port", link_, "--baud", "9600", "--range", "1-247", "--timeout",
                       "50"});
        QString err;
        // The signal must meet a scan that is already running; the announcement on standard error
        // shows that it is.
        QVERIFY(waitForError(cli, err, "247 stations each"));
        // Station 1 comes first; the rest would take half a minute.
        QTest::qWait(1000);
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        QVERIFY(cli.waitForFinished(3000));
        // A scan cut short proves nothing about the stations it did not reach.
        QCOMPARE(cli.exitCode(), 8);
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
                 "baud\tstation\treading\n9600\t1\t21.50 °C, 40.00 %RH\n");
        QVERIFY(QString::fromUtf8(cli.readAllStandardError())
                    .contains("Stopped by SIGINT before the end"));
    }

    void doctorConcludes_data() {
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<QString>("conclusion");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // Exit 0 goes with a sensor that answers at the assumed settings, even where the adapter's
        // latency earns some advice. Exit 4 means no usable answer there, and 5 means that replies
        // came but were damaged.
        QTest::newRow("sensor answers") << QStringList{} << "ok" << 0 << "nothing is wrong";
        // Replies at their wire time are on time; held to a USB adapter's 16 ms tick they are not.
        QTest::newRow("sensor answers at its wire time")
            << QStringList{"--baud", "9600"} << "ok" << 0 << "nothing is wrong";
        QTest::newRow("behind an adapter's 16 ms latency timer")
            << QStringList{"--baud", "9600", "--adapter-latency", "16"} << "adapter-latency" << 0
            << "latency timer";
        QTest::newRow("wrong baud rate")
            << QStringList{"--sensor-baud", "19200"} << "other-baud" << 4 << "--baud 19200";
        QTest::newRow("wrong station")
            << QStringList{"--address", "7"} << "other-station" << 4 << "--address 7";
        QTest::newRow("several sensors, none at the station")
            << QStringList{"--stations", "7,30"} << "several" << 4 << "scan --baud 9600";
        QTest::newRow("echo, no sensor")
            << QStringList{"--stations", "none", "--echo"} << "echo" << 4 << "echoes";
        QTest::newRow("silence") << QStringList{"--stations", "none"} << "silent" << 4 << "power";
        QTest::newRow("garbled replies")
            << QStringList{"--corrupt", "100"} << "garbled" << 5 << "A and B";
    }

    void doctorConcludes() {
        QFETCH(QStringList, sensor);
        QFETCH(QString, conclusion);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QVERIFY(sensor_.start(link_, sensor));
        const Run run = runCli({"doctor", "--port", link_, "--json"});
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(json(run).value("conclusion").toString(), conclusion);
        QVERIFY2(json(run).value("advice").toString().contains(says), qPrintable(run.out));
    }

    void doctorNamesTheProgramHoldingThePort() {
        QVERIFY(sensor_.start(link_, {}));
        // The test process holds the port itself, so the program name that doctor has to report is
        // known: it is the test's own.
        QSerialPort holder;
        holder.setPortName(link_);
        QVERIFY(holder.open(QIODevice::ReadWrite));
        const Run run = runCli({"doctor", "--port", link_, "--json"});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(json(run).value("conclusion").toString(), "busy");
        // Linux keeps at most 15 characters of a process name, so a longer file name has to be cut
        // before it can be found in the advice.
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
        QVERIFY2(json(run).value("advice").toString().contains(self), qPrintable(run.out));
    }

    void doctorSaysWhenTheUserMayNotOpenThePort() {
        QVERIFY(sensor_.start(link_, {}));
        // The device itself: the link's folder is the test's own.
        const QString device = QFileInfo(link_).canonicalFilePath();
        const QStringList asNobody{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                   QStringLiteral(TLX_CLI_PATH)};
        QProcess probe;
        // A harmless --version under the other user comes first. If that fails, setpriv, the user
        // or access to the program is the obstacle, and the test is skipped instead of blaming
        // doctor.
        startCli(probe, asNobody + QStringList{"--version"}, "C", "setpriv");
        if (finished(probe).exitCode != 0)
            QSKIP("cannot run the program as nobody here");
        QProcess cli;
        startCli(cli, asNobody + QStringList{"doctor", "--port", device, "--json"}, "C", "setpriv");
        const Run run = finished(cli);
        // The second entry of checks decides whether the case exists here: if it passed, there is
        // no refusal to report. This is tested before the exit code, which would then differ.
        if (json(run).value("checks").toArray().at(1).toObject().value("passed").toBool())
            QSKIP("nobody may open the pseudo-terminal here");
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(json(run).value("conclusion").toString(), "no-permission");
        QVERIFY(json(run).value("advice").toString().contains("dialout"));
    }

    void calibrateReachesTheReference() {
        QVERIFY(sensor_.start(link_, {"--temperature", "24.3", "--humidity", "55"}));
        const QStringList common{"calibrate", "--port",     link_, "--samples",
                                 "3",         "--interval", "50"};
        Run run =
            runCli(common + QStringList{"--temperature", "25", "--humidity", "60.5", "--json"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject temperature = json(run).value("temperature").toObject();
        // The sensor reads 24.3 with no offset and the reference is 25, so the offset becomes 25 -
        // 24.3 = 0.7. Humidity goes from 55 to 60.5 in the same run. Qt compares these doubles
        // with a small tolerance.
        QCOMPARE(temperature.value("before").toDouble(), 24.3);
        QCOMPARE(temperature.value("offsetAfter").toDouble(), 0.7);
        QCOMPARE(temperature.value("after").toDouble(), 25.0);
        QCOMPARE(json(run).value("humidity").toObject().value("after").toDouble(), 60.5);

        // 25 °C with an offset of 0.70 needs 25.70 for 50 °C: refused, nothing written.
        run = runCli(common + QStringList{"--temperature", "50"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("25.70, beyond -20.00 to 20.00"), qPrintable(run.err));
        QVERIFY(runCli({"params", "--port", link_}).out.startsWith("temperature-offset 0.7"));

        // The sensor now reads 25.00 with offset 0.70. Reaching -3 takes another -28, and 0.70 -
        // 28 = -27.30 lies outside the usual -20 to 20, hence --force.
        run = runCli(common + QStringList{"--temperature", "-3", "--force"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("offset 0.70 -> -27.30"), qPrintable(run.out));
        QVERIFY2(run.out.contains("temperature now -3.00 °C, remaining difference 0.00"),
                 qPrintable(run.out));
    }

    // Three sensors in a row, the second one connected again by mistake before the third.
    void commissionGivesABatchItsAddresses() {
        QVERIFY(sensor_.start(link_, {"--temperature", "24.3"}));
        QProcess cli;
        startCli(cli, {"commission", "--port", link_, "--addresses", "2-4", "--record", record_,
                       "--temperature", "25", "--samples", "2", "--interval", "50"});
        QString err;
        QVERIFY2(waitForError(cli, err, "press Enter"), qPrintable(err));
        // The swap comes before Enter: the program takes up the next sensor as soon as it is told
        // to go on, and must not meet the first one again.
        sensor_.swapSensors();
        cli.write("\n");
        QVERIFY2(waitForError(cli, err, "it becomes 3"), qPrintable(err));
        QVERIFY2(waitForError(cli, err,
                              "Connect the next sensor alone and press Enter; q and "
                              "Enter to stop.\ntlx3097-cli: Waiting"),
                 qPrintable(err));
        // No swap this time, so Enter presents the sensor that has just become 3. The program must
        // recognise it and not spend address 4 on it.
        cli.write("\n");
        QVERIFY2(waitForError(cli, err, "already has address 3 from this batch"), qPrintable(err));
        sensor_.swapSensors();
        const Run run = finished(cli);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.count(": ok\n"), 3);
        const QStringList rows = recordRows(record_);
        QCOMPARE(rows.size(), 3);
        // Row i belongs to address i + 2, so the three rows hold 2, 3 and 4, each coming from
        // station 1. The temperature offset goes from 0.00 to 0.70; the humidity offset stays at
        // 0.00 because no humidity reference was given.
        for (int i = 0; i < rows.size(); ++i)
            QVERIFY2(rows[i].endsWith(
                         QStringLiteral(",1,%1,25.00,60.00,0.00,0.00,0.70,0.00,ok").arg(i + 2)),
                     qPrintable(rows[i]));

        // The record says 2 to 4 are given: another sensor is refused before anything is sent.
        const Run again = runCli({"commission", "--port", dir_->filePath("none"), "--addresses",
                                  "2-4", "--record", record_, "--once"});
        // The port path does not exist. Exit 2 instead of 3 shows that the record was consulted
        // before the port was opened.
        QCOMPARE(again.exitCode, 2);
        QVERIFY2(again.err.contains("used in this batch"), qPrintable(again.err));
        QCOMPARE(recordRows(record_).size(), 3);
    }

    void commissionRecordsAFailedVerification() {
        QVERIFY(sensor_.start(link_, {"--forget-address"}));
        const QStringList once{"commission", "--port", link_,    "--addresses", "2-4",
                               "--record",   record_,  "--once", "--timeout",   "50"};
        const Run failed = runCli(once + QStringList{"--json"});
        QCOMPARE(failed.exitCode, 6);
        // The six fields for readings and offsets stay empty, yet the row is written, so the
        // record shows the attempt.
        QVERIFY(recordRows(record_).value(0).endsWith(",1,2,,,,,,,failed"));
        // Nothing answered at the new address: null, never a 0 the sensor did not give.
        const QJsonObject reported =
            QJsonDocument::fromJson(failed.out.section('\n', 0, 0).toUtf8()).object();
        QCOMPARE(reported.value("result").toString(), "failed");
        // A key that is absent counts as undefined, not as null, so these checks also require that
        // the fields are present in the object.
        QVERIFY(reported.value("temperature").isNull());
        QVERIFY(reported.value("humidityOffsetAfter").isNull());

        sensor_.vanish();
        QVERIFY(sensor_.start(link_, {}));
        // The failed row does not use up address 2: the same command gives it to the next sensor
        // and adds a second row below the first.
        QCOMPARE(runCli(once).exitCode, 0);
        QVERIFY(recordRows(record_).value(1).endsWith(",1,2,25.00,60.00,0.00,0.00,0.00,0.00,ok"));
    }

    // Qt Test also calls this after a failed or skipped test, so the simulator does not outlive
    // the test that started it.
    void cleanup() { sensor_.vanish(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString link_;
    QString record_;
    tlx::test::SimSensor sensor_;
};

QTEST_GUILESS_MAIN(TestCliCommissioning)
#include "test_cli_commissioning.moc"
