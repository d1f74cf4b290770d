/*
 * Runs the simulated sensor as a child process with the options of one data row, lets mbpoll read
 * it once, and compares the printed register values or the failure. Every row has its own
 * simulator and its own link in a temporary directory, so no state passes from row to row. Signals
 * that mute a station are sent and confirmed before mbpoll starts. At the end the simulator must
 * exit cleanly on SIGTERM and take its link away.
 */
#include "scoped_process.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// mbpoll, a libmodbus master we did not write, reads the simulated sensor over its pty.
class TestSimMbpoll : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsRegisters_data();
    void readsRegisters();

private:
    QString mbpoll_;
};

void TestSimMbpoll::initTestCase() {
    mbpoll_ = QStandardPaths::findExecutable("mbpoll");
    if (mbpoll_.isEmpty())
        QSKIP("mbpoll is not installed (Debian package mbpoll); skipping the master peer test");
}

// An empty values list marks a row where mbpoll must fail; its error output must then contain the
// error text.
void TestSimMbpoll::readsRegisters_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("mbpollArguments");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("error");
    // One SIGUSR2 for each, then the line the simulator prints once the change holds.
    QTest::addColumn<QStringList>("muteLines");

    // mbpoll numbers registers from 1 unless -0 is given.
    const QStringList all{"-a", "1", "-r", "1", "-c", "9"};
    // Raw words of registers 0 to 8, as mbpoll prints them without scaling: 2500 stands for 25.00
    // °C.
    const QList<int> defaults{2500, 6000, 100, 0, 0, 0, 0, 0, 10000};
    QTest::newRow("defaults") << QStringList{} << all << defaults << QString() << QStringList{};
    // Temperature and humidity are held in hundredths: -5 is -500, which as an unsigned word is
    // 65536 - 500 = 65036, and 45.5 is 4550. Illuminance is stored as it is.
    QTest::newRow("start values and address")
        << QStringList{"--address",  "7",    "--temperature", "-5",
                       "--humidity", "45.5", "--illuminance", "321"}
        << QStringList{"-a", "7", "-r", "1", "-c", "3"} << QList<int>{65036, 4550, 321} << QString()
        << QStringList{};
    // With -0 the number 5 means register 5 itself, so four registers reach exactly to the last
    // one, 8.
    QTest::newRow("calibration registers")
        << QStringList{} << QStringList{"-a", "1", "-0", "-r", "5", "-c", "4"}
        << QList<int>{0, 0, 0, 10000} << QString() << QStringList{};
    QTest::newRow("wire timing at 9600 baud")
        << QStringList{"--baud", "9600"} << all << defaults << QString() << QStringList{};
    QTest::newRow("reply one byte at a time")
        << QStringList{"--split"} << all << defaults << QString() << QStringList{};
    // No -o is given, so the 200 ms delay has to fit within mbpoll's default time-out.
    QTest::newRow("late reply within the time-out")
        << QStringList{"--late", "100", "--late-ms", "200"} << all << defaults << QString()
        << QStringList{};
    // Counted from 1, number 8 is register 7, so three registers would be 7, 8 and 9, and 9 does
    // not exist.
    QTest::newRow("range past register 8")
        << QStringList{} << QStringList{"-a", "1", "-r", "8", "-c", "3"} << QList<int>{}
        << "Illegal data address" << QStringList{};
    // No answer will come, so -o 0.3 shortens the wait; the other rows that expect silence do the
    // same.
    QTest::newRow("other station stays silent")
        << QStringList{} << QStringList{"-a", "2", "-r", "1", "-c", "1", "-o", "0.3"}
        << QList<int>{} << "timed out" << QStringList{};
    QTest::newRow("dropped reply")
        << QStringList{"--drop", "100"} << QStringList{"-a", "1", "-r", "1", "-c", "1", "-o", "0.3"}
        << QList<int>{} << "timed out" << QStringList{};
    // The error text is left empty, which any output contains, so this row asks only for a
    // non-zero exit code and no values.
    QTest::newRow("corrupted reply") << QStringList{"--corrupt", "100"}
                                     << QStringList{"-a", "1", "-r", "1", "-c", "3", "-o", "0.3"}
                                     << QList<int>{} << QString() << QStringList{};
    const QStringList twoSensors{"--stations", "1,2", "--mute-on-usr2", "1"};
    const QStringList station1{"-a", "1", "-r", "1", "-c", "2", "-o", "0.3"};
    QTest::newRow("muted station is silent")
        << twoSensors << station1 << QList<int>{} << "timed out" << QStringList{"silent 1"};
    QTest::newRow("station beside a muted one answers")
        << twoSensors << QStringList{"-a", "2", "-r", "1", "-c", "2", "-o", "0.3"}
        << QList<int>{2500, 6000} << QString() << QStringList{"silent 1"};
    // The signal works as a switch: the first silences station 1, the second brings it back.
    QTest::newRow("second SIGUSR2 lets it answer again")
        << twoSensors << station1 << QList<int>{2500, 6000} << QString()
        << QStringList{"silent 1", "answering 1"};
}

void TestSimMbpoll::readsRegisters() {
    QFETCH(QStringList, simArguments);
    QFETCH(QStringList, mbpollArguments);
    QFETCH(QList<int>, values);
    QFETCH(QString, error);
    QFETCH(QStringList, muteLines);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("sensor");
    ScopedProcess sim;
    QVERIFY(sim.start(TLX_SIM_PROGRAM, simArguments + QStringList{"--link", link}));
    // The simulator's first line names its pty. On a time-out the text is empty and the next check
    // fails.
    const QString device = sim.readLine();
    QVERIFY2(device.startsWith("/dev/"), qPrintable("device line: " + device));
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);
    // Each signal waits for its line before the next is sent, because two pending SIGUSR2 would
    // merge into one. It also makes sure that the change holds before mbpoll asks.
    for (const QString& expected : muteLines) {
        ::kill(static_cast<pid_t>(sim.process().processId()), SIGUSR2);
        QCOMPARE(sim.readLine(), expected);
    }

    ScopedProcess master;
    // The -1 makes mbpoll read once and exit; without it mbpoll would go on polling and the wait
    // below would run out.
    QVERIFY(master.start(mbpoll_,
                         QStringList{"-m", "rtu", "-b", "9600", "-P", "none", "-t", "4", "-1"} +
                             mbpollArguments + QStringList{link}));
    QVERIFY2(master.process().waitForFinished(15000), "mbpoll did not finish");
    const QString out = QString::fromLocal8Bit(master.process().readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(master.process().readAllStandardError());

    QList<int> read;
    // Takes the first number after a bracketed register number at the start of a line, so "[1]:
    // 2500" gives 2500, and ignores what follows it. Multiline mode lets ^ match at every line.
    static const QRegularExpression line(R"(^\[\d+\]:\s+(\d+))",
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();)
        read << it.next().captured(1).toInt();
    // Compared before the exit code, so a row that expects failure also fails if mbpoll printed
    // any value.
    QCOMPARE(read, values);
    if (values.isEmpty()) {
        QVERIFY(master.process().exitCode() != 0);
        QVERIFY2(err.contains(error), qPrintable(err));
    } else {
        QVERIFY2(master.process().exitCode() == 0, qPrintable(err));
    }

    // stop() gives 0 only for a normal exit with code 0, so a simulator that crashed or had to be
    // killed fails here.
    QCOMPARE(sim.stop(), 0);
    // Both checks are needed: exists() follows the link and is false for one whose pty is gone,
    // while isSymLink() still finds such a leftover.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

QTEST_GUILESS_MAIN(TestSimMbpoll)
#include "test_sim_mbpoll.moc"
