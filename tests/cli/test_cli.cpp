/*
 * Runs the command-line program as a child process and checks its exit code, standard output and
 * standard error. Most tests put a simulated sensor behind link_; the RS-485 test uses a bare
 * pseudo-terminal, so that it can see whether anything was sent. Functions ending in _data supply
 * the rows for the test of the same name, and init() and cleanup() run around each row. The exit
 * codes expected here are 0 for success, 2 for bad usage, 3 for the port, 4 for no answer, 5 for
 * corrupt replies and 6 for a write that did not hold.
 */
#include "support/cli_process.h"
#include "support/pty_pair.h"
#include "support/sim_sensor.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <unistd.h>

using Run = tlx::test::CliRun;
using tlx::test::runCli;
using tlx::test::waitFor;

namespace {

// The simulated sensor's readings: 21.50 °C, 40.00 %Rh.
const QStringList Readings{"--temperature", "21.5", "--humidity", "40"};

QStringList readLines(const QString& path) {
    return tlx::test::fileLines(path);
}

// User and system CPU time of a process so far, in ms.
qint64 cpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The file is gone once the process has ended and been reaped.
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(stat.readAll());
    // The program's name stands in brackets and may itself hold blanks or brackets, so the split
    // starts after the last closing one. Skipping two characters makes the process state field 0.
    const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // User and system time are fields 14 and 15 of the line counted from 1. The list starts at
    // field 3, which puts them at 11 and 12.
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    // Multiplied before dividing to keep the precision: at 100 ticks a second, 7 ticks give 70 ms.
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

const QRegularExpression& Row = tlx::test::logRow();

} // namespace

// The program as a user runs it, against the simulated sensor on a pseudo-terminal.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    // Replacing the pointer removes the previous folder, so no log file or link carries over to
    // the next row.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        link_ = dir_->filePath("com1");
    }

    void badInputIsRefusedBeforeAnythingIsSent_data() {
        QTest::addColumn<QStringList>("arguments");
        // The locale the program runs under; it selects the language of the messages and must not
        // change how numbers are read.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("says");
        // The port does not exist: a refusal that came later would be a port error.
        QTest::newRow("interval below 50") << QStringList{"log", "--interval", "49"} << "C"
                                           << "--interval must be";
        QTest::newRow("station 0") << QStringList{"read", "--address", "0"} << "C"
                                   << "--address";
        QTest::newRow("a list for read") << QStringList{"read", "--address", "1,2"} << "C"
                                         << "one station";
        QTest::newRow("baud rate") << QStringList{"read", "--baud", "fast"} << "C"
                                   << "--baud";
        QTest::newRow("unknown option") << QStringList{"read", "--colour"} << "C"
                                        << "colour";
        QTest::newRow("value not a number")
            << QStringList{"params", "set", "temperature-offset", "abc"} << "C"
            << "abc";
        // In hundredths 700 is 70000, more than the 65535 a 16-bit word can hold.
        QTest::newRow("value no word holds")
            << QStringList{"params", "set", "humidity-offset", "700"} << "C"
            << "700";
        // In ten-thousandths this is 50001, which fits a word; the parameter's own limit refuses
        // it.
        QTest::newRow("light scaling above 5")
            << QStringList{"params", "set", "light-scaling", "5.0001"} << "C"
            << "largest value is 5";
        // The same input again, to show that the limit also appears in the translated message.
        QTest::newRow("light scaling above 5, in Chinese")
            << QStringList{"params", "set", "light-scaling", "5.0001"} << "zh_CN.UTF-8"
            << "最大值为 5";
        QTest::newRow("unknown parameter") << QStringList{"params", "set", "offset", "1"} << "C"
                                           << "Unknown parameter";
        // One above the highest address that can be assigned. Reading allows more stations, up to
        // 247.
        QTest::newRow("new address 36") << QStringList{"address", "set", "36", "--from", "1"} << "C"
                                        << "1 to 35";
        QTest::newRow("new address 0") << QStringList{"address", "set", "0", "--from", "1"} << "C"
                                       << "1 to 35";
        QTest::newRow("scan range") << QStringList{"scan", "--range", "0-5"} << "C"
                                    << "--range";
        QTest::newRow("calibrate without a reference") << QStringList{"calibrate"} << "C"
                                                       << "reference";
        QTest::newRow("calibrate reference not a number")
            << QStringList{"calibrate", "--humidity", "wet"} << "C"
            << "--humidity";
        QTest::newRow("calibrate one sample")
            << QStringList{"calibrate", "--temperature", "20", "--samples", "1"} << "C"
            << "--samples";
        QTest::newRow("commission without a record")
            << QStringList{"commission", "--addresses", "2-20"} << "C"
            << "--record";
        QTest::newRow("commission address 36")
            << QStringList{"commission", "--addresses", "30-36", "--record", "r.csv"} << "C"
            << "1 to 35";
        // Values no register word holds, numbers in other locales, stray arguments.
        const QStringList setOffset{"params", "set", "temperature-offset"};
        // 400 is stored as 40000, which as a signed word is 40000 - 65536 = -25536, so it would
        // read -255.36.
        QTest::newRow("offset 400 would read -255.36") << setOffset + QStringList{"400"} << "C"
                                                       << "would read back as -255.36";
        // -33000 wraps to 65536 - 33000 = 32536, hence 325.36.
        QTest::newRow("offset -330 would read 325.36") << setOffset + QStringList{"-330"} << "C"
                                                       << "would read back as 325.36";
        // 65535 is the word for -1, hence -0.01.
        QTest::newRow("offset 655.35 would read -0.01") << setOffset + QStringList{"655.35"} << "C"
                                                        << "would read back as -0.01";
        // The word 32768 reads as 327.68 and not as -327.68, so the range reaches one step further
        // up than down. 327.69 is the first value past it.
        QTest::newRow("offset 327.69, past the top") << setOffset + QStringList{"327.69"} << "C"
                                                     << "from -327.67 to 327.68";
        // This parameter has no sign: -10000 wraps to 55536, which reads 5.5536.
        QTest::newRow("light scaling -1 would read 5.5536")
            << QStringList{"params", "set", "light-scaling", "-1"} << "C"
            << "would read back as 5.5536";
        // 65535 is the largest word, so the value could be stored; the limit of 5 is what refuses
        // it.
        QTest::newRow("light scaling 6.5535")
            << QStringList{"params", "set", "light-scaling", "6.5535"} << "C"
            << "largest value is 5";
        QTest::newRow("a comma, C locale")
            << QStringList{"params", "set", "humidity-offset", "1,5"} << "C"
            << "has a comma";
        // The comma is the decimal sign in this locale and is refused all the same, so one command
        // means the same everywhere.
        QTest::newRow("a comma, German locale")
            << QStringList{"params", "set", "humidity-offset", "1,5"} << "de_DE.UTF-8"
            << "has a comma";
        // Common number parsers accept inf, nan and hexadecimal, so each needs a refusal of its
        // own.
        QTest::newRow("inf") << setOffset + QStringList{"inf"} << "C"
                             << "inf, nan and hexadecimal";
        QTest::newRow("nan") << setOffset + QStringList{"nan"} << "C"
                             << "inf, nan and hexadecimal";
        QTest::newRow("hex") << setOffset + QStringList{"0x10"} << "C"
                             << "inf, nan and hexadecimal";
        QTest::newRow("reference with a comma, German locale")
            << QStringList{"calibrate", "--temperature", "21,5"} << "de_DE.UTF-8"
            << "has a comma";
        QTest::newRow("reference inf") << QStringList{"calibrate", "--humidity", "inf"} << "C"
                                       << "inf, nan and hexadecimal";
        QTest::newRow("address to itself")
            << QStringList{"address", "set", "1", "--from", "1"} << "C"
            << "already";
        // One above 247, the last station number the message allows.
        QTest::newRow("from 248, no station")
            << QStringList{"address", "set", "7", "--from", "248"} << "C"
            << "1 to 247";
        QTest::newRow("new address with a fraction")
            << QStringList{"address", "set", "7.5", "--from", "1"} << "C"
            << "1 to 35";
        QTest::newRow("read with a stray argument") << QStringList{"read", "extra"} << "C"
                                                    << "takes no arguments: extra";
        QTest::newRow("log with a stray argument") << QStringList{"log", "extra"} << "C"
                                                   << "log takes no arguments: extra";
        QTest::newRow("calibrate with a stray argument")
            << QStringList{"calibrate", "extra", "--temperature", "20"} << "C"
            << "calibrate takes no arguments: extra";
        // The delay would have no effect alone, so it is refused instead of being ignored.
        QTest::newRow("an RS-485 delay without --rs485")
            << QStringList{"read", "--rs485-delay-before", "2"} << "C"
            << "--rs485-delay-before needs --rs485";
        QTest::newRow("RTS neither high nor low")
            << QStringList{"read", "--rs485", "--rs485-rts", "on"} << "C"
            << "--rs485-rts must be high or low";
        // One above the longest delay allowed.
        QTest::newRow("an RS-485 delay past 100 ms")
            << QStringList{"read", "--rs485", "--rs485-delay-after", "101"} << "C"
            << "from 0 to 100";
    }

    void badInputIsRefusedBeforeAnythingIsSent() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, locale);
        QFETCH(QString, says);
        // The port is added to each command and names a file that was not created. Opening it
        // would end with 3, so the 2 below shows that the arguments were judged first.
        const Run run = runCli(arguments + QStringList{"--port", dir_->filePath("none")}, locale);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        // One line end means the whole refusal is a single line, without a usage text after it.
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.out.isEmpty());
    }

    // A port that is not there, and one another program holds: one line each, saying what to do.
    void portErrorsNameTheCause_data() {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << false << "is not there. Plug in the adapter";
        // The holder is this test program itself, so its own name is the one expected in the
        // message.
        QTest::newRow("held by another program") << true << "is in use by test_cli (pid";
    }

    void portErrorsNameTheCause() {
        QFETCH(bool, held);
        QFETCH(QString, says);
        QSerialPort holder;
        // Without the sensor link_ does not exist, which is the missing case. With it the path
        // exists, and the port is then opened here first.
        if (held) {
            QVERIFY(sensor_.start(link_, {}));
            holder.setPortName(link_);
            // The holder stays open until the function returns, so the port is taken for the whole
            // run of the program.
            QVERIFY(holder.open(QIODevice::ReadWrite));
        }
        const Run run = runCli({"read", "--port", link_});
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.out.isEmpty());
    }

    // A port without RS-485 mode is refused at open, naming the port and the setting, with the
    // exit code of a port that would not open; nothing reaches the line. Over the network the
    // setting is a usage error: the server drives the direction.
    void rs485IsRefusedWhereThePortCannotDoIt() {
        tlx::test::PtyPair pty;
        QVERIFY(pty.start(dir_->path()));
        const QString port = dir_->filePath("ports/com1");
        Run run = runCli({"read", "--port", port, "--rs485", "--rs485-delay-after", "2"});
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains(QStringLiteral("Cannot open %1: its driver cannot switch the "
                                                 "RS-485 direction by RTS, which the rs485 "
                                                 "setting asks for")
                                      .arg(port)),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains("Leave out --rs485"), qPrintable(run.err));
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.out.isEmpty());
        // Reads what arrived at the other end of the pair; an empty result shows that the refused
        // open sent no request.
        QVERIFY(pty.drain(300).isEmpty());

        // Code 2 instead of 3 shows that the setting is refused before a connection is tried.
        run = runCli({"read", "--port", "tcp://127.0.0.1:1", "--rs485"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("--rs485 is for a serial port"), qPrintable(run.err));
    }

    void readReportsOnlyWholeCheckedReplies_data() {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("clean") << QStringList{} << QStringList{} << 0 << "";
        // A reply arriving in pieces must be put together before it is judged, and is no error.
        QTest::newRow("one byte at a time") << QStringList{"--split"} << QStringList{} << 0 << "";
        QTest::newRow("noise") << QStringList{"--noise-every", "5"} << QStringList{} << 0 << "";
        // Corrupt replies end with 5, apart from the 4 of silence, so a script can tell a bad line
        // from an absent sensor.
        QTest::newRow("every reply corrupted")
            << QStringList{"--corrupt", "100"} << QStringList{} << 5 << "CRC";
        // No --retries is given here, so three attempts are the default: the first and two
        // retries.
        QTest::newRow("every reply dropped")
            << QStringList{"--drop", "100"} << QStringList{} << 4 << "3 attempts";
        // The reply comes after 400 ms and the program waits 100 ms. Without retries it gives up
        // after one attempt, before any answer is there.
        QTest::newRow("late past the time-out")
            << QStringList{"--late", "100", "--late-ms", "400"}
            << QStringList{"--timeout", "100", "--retries", "0"} << 4 << "(1 attempt)";
        QTest::newRow("no sensor at station 2")
            << QStringList{} << QStringList{"--address", "2", "--retries", "1"} << 4 << "station 2";
    }

    void readReportsOnlyWholeCheckedReplies() {
        QFETCH(QStringList, fault);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QVERIFY(sensor_.start(link_, Readings + fault));
        const Run run = runCli(QStringList{"read", "--port", link_} + options);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            // The whole output is compared, units and decimals included. The illuminance is not
            // set in Readings; it is the simulated sensor's own value.
            QCOMPARE(run.out, "temperature 21.50 °C\nhumidity 40.00 %RH\nilluminance 100\n");
            return;
        }
        // A failed read prints no values at all, so a caller cannot mistake part of a reading for
        // a result.
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
    }

    void writeIsReadBack_data() {
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("sensor keeps the value") << QStringList{} << 0;
        // The sensor loses what it was sent, which shows up when the value is read back; that
        // gives an exit code of its own.
        QTest::newRow("sensor forgets the value") << QStringList{"--forget-writes"} << 6;
    }

    void writeIsReadBack() {
        QFETCH(QStringList, sensor);
        QFETCH(int, exitCode);
        QVERIFY(sensor_.start(link_, sensor));
        // The value begins with a minus sign and must still be taken as a value, not as an option.
        const Run run = runCli({"params", "set", "temperature-offset", "-1.5", "--port", link_});
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0)
            QCOMPARE(run.out, "temperature-offset -1.50\n");
        else
            QVERIFY2(run.err.contains("holds 0.00"), qPrintable(run.err));
    }

    void addressChangeIsVerifiedAtTheNewAddress() {
        QVERIFY(sensor_.start(link_, {}));
        const Run change = runCli({"address", "set", "7", "--from", "1", "--port", link_});
        QCOMPARE(change.exitCode, 0);
        // The old address acknowledged the change, and the sensor was then found at the new one;
        // the output reports the two facts separately.
        QCOMPARE(change.out, "address 1 -> 7, acknowledged by: old, answers at 7\n");
        // Asked without a station number, so the program has to find the new address out from the
        // sensor.
        const Run read = runCli({"address", "--json", "--port", link_});
        QCOMPARE(read.out, "{\"address\":7}\n");
        QCOMPARE(runCli({"read", "--address", "7", "--port", link_}).exitCode, 0);
        // Station 1 is gone; a second change from it finds nobody there.
        QCOMPARE(runCli({"address", "set", "3", "--from", "1", "--port", link_, "--timeout", "50"})
                     .exitCode,
                 4);
    }

    // Rows for several stations in turn, appended to a file whose header is written once.
    void logAppendsRowsForEachStation() {
        QVERIFY(sensor_.start(link_, Readings));
        const QString file = dir_->filePath("log.csv");
        // Station 2 does not answer. The short time-out without retries keeps its part of each
        // round brief.
        const QStringList options{"log",     "--port",    link_,        "--address", "1,2",
                                  "--count", "2",         "--interval", "50",        "--output",
                                  file,      "--timeout", "50",         "--retries", "0"};
        // Time-outs are recorded as rows and do not turn the run into a failure.
        QCOMPARE(runCli(options).exitCode, 0);
        const Run second = runCli(options);
        QCOMPARE(second.exitCode, 0);
        // The summary counts this run alone, not the rows already in the file: two rounds of two
        // stations.
        QVERIFY2(second.err.contains("4 polls: 2 ok, 2 time-outs"), qPrintable(second.err));
        const QStringList lines = readLines(file);
        // One header and two runs of four rows.
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.first(), "time,station,temperature,humidity,status");
        for (int i = 1; i < lines.size(); ++i) {
            QVERIFY2(Row.match(lines[i]).hasMatch(), qPrintable(lines[i]));
            // The stations alternate, so odd lines belong to station 1 and even ones to station 2,
            // whose value columns stay empty.
            QVERIFY(lines[i].endsWith(i % 2 ? ",1,21.50,40.00,ok" : ",2,,,timeout"));
        }
    }

    void logToStandardOutput() {
        QVERIFY(sensor_.start(link_, Readings));
        const Run run = runCli({"log", "--port", link_, "--count", "2", "--interval", "50"});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // One header and two rows.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.first(), "time,station,temperature,humidity,status");
        QVERIFY2(Row.match(lines.last()).hasMatch(), qPrintable(lines.last()));
        // The summary goes to standard error, which leaves nothing but the table on standard
        // output.
        QVERIFY(run.err.contains("2 polls: 2 ok"));
    }

    // The adapter is pulled while logging: a disconnected row, a quiet wait without spinning,
    // and polling again once it is back; nothing measured is lost.
    void logSurvivesTheLineVanishing() {
        QVERIFY(sensor_.start(link_, Readings));
        const QString file = dir_->filePath("log.csv");
        // Started directly instead of through runCli, because the sensor has to go and come back
        // while the program runs. Without --count it logs until it is told to stop.
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Fixes the language of the summary that is compared at the end.
        env.insert("LC_ALL", "C");
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(TLX_CLI_PATH),
                  {"log", "--port", link_, "--interval", "50", "--output", file});
        QVERIFY(cli.waitForStarted());
        // The header and at least five rows, so logging is well under way before the line goes.
        QVERIFY(waitFor([&] { return readLines(file).size() > 5; }, 5000));

        sensor_.vanish();
        // The program must have noticed the loss before its CPU time is measured.
        QVERIFY(
            waitFor([&] { return readLines(file).join('\n').contains("disconnected"); }, 10000));
        const qint64 cpuBefore = cpuMs(cli.processId());
        QTest::qWait(1500);
        const qint64 cpuDuring = cpuMs(cli.processId()) - cpuBefore;
        // 300 ms in 1500 ms is a fifth of one processor; a loop that retried without pausing would
        // use far more.
        QVERIFY2(cpuDuring < 300, qPrintable(QString::number(cpuDuring)));

        // Good readings after the last row of the line being down; a busy machine may slow
        // the simulated sensor into a time-out now and then, so the last row is not awaited.
        const auto readingsSinceDown = [](const QStringList& lines) {
            // A string list matches the expression against the whole line, which is why it begins
            // with a wildcard.
            const qsizetype lost =
                lines.lastIndexOf(QRegularExpression(QStringLiteral(".*disconnected$")));
            if (lost <= 0)
                return qsizetype(0);
            return std::count_if(lines.begin() + lost + 1, lines.end(), [](const QString& line) {
                return line.endsWith(",1,21.50,40.00,ok");
            });
        };
        // The same link path as before, so the running program can find its port again.
        QVERIFY(sensor_.start(link_, Readings));
        QVERIFY(waitFor([&] { return readingsSinceDown(readLines(file)) >= 3; }, 10000));
        // Sends SIGTERM. A program that did not handle it would be reported as crashed, so the
        // normal exit and code 0 show an orderly end.
        cli.terminate();
        QVERIFY(cli.waitForFinished(5000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);

        const QStringList lines = readLines(file);
        QCOMPARE(lines.first(), "time,station,temperature,humidity,status");
        // Reopening the port must not write the header a second time.
        QCOMPARE(lines.count("time,station,temperature,humidity,status"), 1);
        int disconnected = 0;
        for (const QString& line : lines.mid(1)) {
            QVERIFY2(Row.match(line).hasMatch(), qPrintable(line));
            // The comparison adds 1 for a match and 0 otherwise.
            disconnected += line.endsWith(",disconnected");
        }
        // A row for each round while the line was down.
        QVERIFY(disconnected >= 1);
        // Readings after the last row of the line down: the read SIGTERM cut short left none.
        QVERIFY2(readingsSinceDown(lines) >= 3, qPrintable(lines.join('\n')));
        const QString summary = QString::fromUtf8(cli.readAllStandardError());
        // Each line after the header is one poll, the disconnected ones included, so the summary
        // must agree with the file.
        QVERIFY2(summary.contains(QStringLiteral("%1 polls:").arg(lines.size() - 1)),
                 qPrintable(summary));
    }

    // Runs after a failed test too, so no sensor is left for the next one. Some tests start none,
    // so vanish() has to cope with that.
    void cleanup() { sensor_.vanish(); }

private:
    // Held by pointer so that init() can replace it for each row.
    std::unique_ptr<QTemporaryDir> dir_;
    QString link_;
    // Declared after the folder and so destroyed before it, while the folder with its link still
    // exists.
    tlx::test::SimSensor sensor_;
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
