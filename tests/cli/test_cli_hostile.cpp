/*
 * Runs the command-line program as a child process under bad input, signals, write errors and lost
 * replies, and checks that its exit code and message tell what really happened. Most cases are
 * tables: a row gives the simulator's options, the program's arguments, the exit code and a piece
 * of the expected text. The slot starts the simulator on link_ where a line is needed, runs the
 * program with --port added, and often runs a second command to read back what the sensor now
 * holds. That second look needs the same simulator still running, so it is stopped in cleanup and
 * not inside the slot.
 */
#include "support/cli_process.h"
#include "support/sim_sensor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using tlx::test::CliRun;
using tlx::test::finishedCli;
using tlx::test::runCli;
using tlx::test::startCli;
using tlx::test::waitFor;
using tlx::test::waitForError;

namespace {

// The simulated sensor's readings: 21.50 °C, 40.00 %RH.
const QStringList Readings{"--temperature", "21.5", "--humidity", "40"};
// Forty characters, and 41 bytes with the line end; aRowThatDoesNotFitIsTakenBack builds its size
// limit on that length.
const QString Header = QStringLiteral("time,station,temperature,humidity,status");

const QRegularExpression& Row = tlx::test::logRow();

// A file that cannot be opened reads as empty, so a test can poll a log before the program has
// created it.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Dropping empty parts removes the one after the final line end, so the size of the list is the
// number of lines. Blank lines vanish too; checks on exact bytes use contents() instead.
QStringList lines(const QString& path) {
    return QString::fromUtf8(contents(path)).split('\n', Qt::SkipEmptyParts);
}

// Replaces whatever the file held. It is closed on return, so the bytes are there for the program
// started next.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "<dir>" in an argument stands for the test's folder.
QStringList inFolder(QStringList arguments, const QString& dir) {
    // The list came in by value, so replacing in place changes this copy and leaves the caller's
    // arguments as they were.
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("<dir>"), dir);
    return arguments;
}

} // namespace

// tlx3097-cli where users meet trouble: values the sensor cannot hold, signals, full disks, a
// port reached under two names, writes whose outcome is unknown; each against the simulator.
class TestCliHostile : public QObject {
    Q_OBJECT

private slots:
    // A new folder for each test and each row, so that a log or record from one row cannot be
    // appended to by the next.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        link_ = dir_->filePath("com1");
    }

    void cleanup() { sensor_.vanish(); }

    // Each would fold into another register word, or is no plain decimal number: refused with
    // exit 2 before the port is even looked at (it does not exist).
    void unholdableValuesAreRefusedBeforeAnythingIsSent_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("says");
        const QStringList setOffset{"params", "set", "temperature-offset"};
        // Offsets are held in hundredths in a 16-bit word, with the upper part read as negative.
        // 400 becomes 40000, and 40000 - 65536 = -25536 reads as -255.36. In the same way -330
        // becomes -33000 + 65536 = 32536, or 325.36, and 655.35 becomes 65535, or -0.01.
        QTest::newRow("offset 400 would read -255.36") << setOffset + QStringList{"400"} << "C"
                                                       << "would read back as -255.36";
        QTest::newRow("offset -330 would read 325.36") << setOffset + QStringList{"-330"} << "C"
                                                       << "would read back as 325.36";
        QTest::newRow("offset 655.35 would read -0.01") << setOffset + QStringList{"655.35"} << "C"
                                                        << "would read back as -0.01";
        // The range is not that of a usual signed word: 32768 still counts as positive, so the top
        // is 327.68 and the bottom -327.67. One hundredth more would fold to the bottom.
        QTest::newRow("offset 327.69, past the top") << setOffset + QStringList{"327.69"} << "C"
                                                     << "from -327.67 to 327.68";
        // Light scaling has four decimals: -1 becomes -10000 + 65536 = 55536, which reads as
        // 5.5536.
        QTest::newRow("light scaling -1 would read 5.5536")
            << QStringList{"params", "set", "light-scaling", "-1"} << "C"
            << "would read back as 5.5536";
        // 65535 fits the word, so here it is the parameter's own limit of 5 that refuses the
        // value, not the folding.
        QTest::newRow("light scaling 6.5535")
            << QStringList{"params", "set", "light-scaling", "6.5535"} << "C"
            << "largest value is 5";
        QTest::newRow("a comma, C locale")
            << QStringList{"params", "set", "humidity-offset", "1,5"} << "C"
            << "has a comma";
        // The same text under a locale that writes decimals with a comma: the refusal must not
        // depend on the user's language settings.
        QTest::newRow("a comma, German locale")
            << QStringList{"params", "set", "humidity-offset", "1,5"} << "de_DE.UTF-8"
            << "has a comma";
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
        // The old address may be any station from 1 to 247, while a new one must lie from 1 to 35,
        // as the next row shows.
        QTest::newRow("from 248, no station")
            << QStringList{"address", "set", "7", "--from", "248"} << "C"
            << "1 to 247";
        QTest::newRow("new address with a fraction")
            << QStringList{"address", "set", "7.5", "--from", "1"} << "C"
            << "1 to 35";
        QTest::newRow("read with a stray argument") << QStringList{"read", "extra"} << "C"
                                                    << "takes no arguments: extra";
    }

    void unholdableValuesAreRefusedBeforeAnythingIsSent() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, locale);
        QFETCH(QString, says);
        const CliRun run =
            runCli(arguments + QStringList{"--port", dir_->filePath("none")}, locale);
        // Exit 2 stands for refused arguments. Had the program gone on to the missing port, the
        // code would be 3, as in jsonFailuresEndWithOneObject.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }

    // Values at the ends of what a register holds go in and read back as themselves; the
    // simulator reads the offset by the same sign rule, so the readings move as they should.
    void valuesAreWrittenAsTheyReadBack_data() {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("reading");
        // 21.50 + 327.68 would be 349.18, but the reading stops at 327.67, the largest value a
        // signed word holds in hundredths.
        QTest::newRow("highest offset") << "temperature-offset"
                                        << "327.68"
                                        << "C"
                                        << "temperature-offset 327.68"
                                        << "temperature 327.67 °C";
        // Here nothing is capped: 21.50 - 327.67 = -306.17.
        QTest::newRow("lowest offset") << "temperature-offset"
                                       << "-327.67"
                                       << "C"
                                       << "temperature-offset -327.67"
                                       << "temperature -306.17 °C";
        // 40.00 - 100.50 is below zero, and the humidity reading stops at 0. The offset itself is
        // kept in full.
        QTest::newRow("humidity stops at 0") << "humidity-offset"
                                             << "-100.5"
                                             << "C"
                                             << "humidity-offset -100.50"
                                             << "humidity 0.00 %RH";
        QTest::newRow("a point under a German locale") << "humidity-offset"
                                                       << "1.5"
                                                       << "de_DE.UTF-8"
                                                       << "humidity-offset 1.50"
                                                       << "humidity 41.50 %RH";
        // Scaling 0 does not turn the illuminance into 0: the expected reading is still 100.
        QTest::newRow("light scaling 0") << "light-scaling"
                                         << "0"
                                         << "C"
                                         << "light-scaling 0.0000"
                                         << "illuminance 100";
    }

    void valuesAreWrittenAsTheyReadBack() {
        QFETCH(QString, parameter);
        QFETCH(QString, value);
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        QFETCH(QString, reading);
        QVERIFY(sensor_.start(link_, Readings));
        // The locale applies to the write alone. Its output must show a decimal point even so, as
        // the German row checks.
        const CliRun set = runCli({"params", "set", parameter, value, "--port", link_}, locale);
        QCOMPARE(set.exitCode, 0);
        QCOMPARE(set.out, shown + '\n');
        const CliRun read = runCli({"read", "--port", link_});
        // The line end is part of the match, so "illuminance 100" is not satisfied by 1000.
        QVERIFY2(read.out.contains(reading + '\n'), qPrintable(read.out));
    }

    void calibrationRefusesAnOffsetTheSensorCannotHold() {
        QVERIFY(sensor_.start(link_, Readings));
        // 21.50 °C to -327: an offset of -348.50, past what --force may write.
        const CliRun run = runCli({"calibrate", "--port", link_, "--temperature", "-327", "--force",
                                   "--samples", "2", "--interval", "50"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("-348.50, which the sensor cannot hold"), qPrintable(run.err));
        // A separate command reads the offset back: the refusal must have come before any write,
        // even with --force given.
        QVERIFY(runCli({"params", "--port", link_}).out.startsWith("temperature-offset 0.00"));
    }

    // SIGINT, SIGTERM and SIGHUP end each command within one response time-out, with its
    // ending: the summary, what was done, an exit code a script can trust.
    void signalsEndEveryCommandPromptly_data() {
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("waitFor"); // on standard error before the signal
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("mostMs"); // from the signal to the end
        // Left alone, eleven attempts of a minute each would run for 11 minutes. A log counts a
        // signal as its normal end, with 0 after good polls and 4 if nothing answered; the other
        // commands were cut short and give 8.
        QTest::newRow("read on a dead line with minute-long time-outs")
            << QStringList{"--drop", "100"}
            << QStringList{"read", "--timeout", "60000", "--retries", "10"} << "" << SIGINT << 8
            << "Stopped by SIGINT" << 1500;
        QTest::newRow("log of 35 stations")
            << Readings << QStringList{"log",       "--address", "1-35",       "--timeout", "300",
                                       "--retries", "0",         "--interval", "50"}
            << "" << SIGTERM << 0 << "Stopped by SIGTERM" << 1500;
        QTest::newRow("log ended by SIGHUP") << Readings << QStringList{"log", "--interval", "50"}
                                             << "" << SIGHUP << 0 << "polls: " << 1500;
        QTest::newRow("log where nothing answered")
            << QStringList{"--stations", "none"}
            << QStringList{"log", "--timeout", "100", "--retries", "0"} << "" << SIGTERM << 4
            << ": 0 ok" << 1500;
        // The samples are a minute apart, so the signal falls into the pause between two of them,
        // before an offset could be worked out.
        QTest::newRow("calibrate between samples a minute apart")
            << Readings << QStringList{"calibrate", "--temperature", "25", "--interval", "60000"}
            << "Waiting for" << SIGINT << 8 << "No offset was written" << 1500;
        QTest::newRow("commission waiting for a sensor")
            << QStringList{"--stations", "none"}
            << QStringList{"commission",      "--addresses", "2-4",       "--record",
                           "<dir>/batch.csv", "--once",      "--timeout", "100"}
            << "Waiting for one sensor" << SIGINT << 8 << "nothing was written to it" << 1500;
        // The first sensor is finished and recorded by the time the question appears, so the
        // summary counts 1. The exit code is still 8, because the batch is not complete.
        QTest::newRow("commission in rounds, at the question")
            << Readings
            << QStringList{"commission", "--addresses", "2-4", "--record", "<dir>/batch.csv"}
            << "press Enter" << SIGTERM << 8 << "sensors recorded in this session: 1" << 1500;
        QTest::newRow("doctor on a silent line")
            << QStringList{"--stations", "none"} << QStringList{"doctor", "--timeout", "5000"} << ""
            << SIGTERM << 8 << "Stopped by SIGTERM" << 1500;
        QTest::newRow("scan of the whole bus")
            << Readings
            << QStringList{"scan", "--baud", "9600", "--range", "1-247", "--timeout", "300"} << ""
            << SIGINT << 8 << "Stopped by SIGINT before the end" << 1500;
        // A write already sent cannot be called back, so the program stays for the rest of its
        // 1000 ms time-out before it ends. That is why this row allows 2000 ms; the ten retries
        // must not follow.
        QTest::newRow("address change on a dead line: the write is waited out")
            << QStringList{"--drop", "100"}
            << QStringList{"address",   "set",  "7",         "--from", "1",
                           "--timeout", "1000", "--retries", "10"}
            << "" << SIGINT << 8 << "was sent, but not checked" << 2000;
    }

    void signalsEndEveryCommandPromptly() {
        QFETCH(QStringList, sensor);
        QFETCH(QStringList, arguments);
        // This name hides the helper function waitFor inside this slot, where waitForError does
        // the waiting.
        QFETCH(QString, waitFor);
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QFETCH(int, mostMs);
        QVERIFY(sensor_.start(link_, sensor));
        QProcess cli;
        // Placeholders are filled in first; link_ is already a full path and is added afterwards.
        startCli(cli, inFolder(arguments, dir_->path()) + QStringList{"--port", link_});
        QString err;
        // With no message to wait for, half a second lets the program start and get to work. A
        // signal that came before it was ready to handle one would end it without the summary
        // checked below.
        if (waitFor.isEmpty())
            QTest::qWait(500);
        else
            QVERIFY2(waitForError(cli, err, waitFor), qPrintable(err));
        // Started right before the signal, so that start-up and the waiting above do not count
        // towards the limit.
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(cli.processId()), signal);
        // The 10 seconds are well above every mostMs, so an ending that is merely slow is measured
        // and reported with its time.
        const CliRun run = finishedCli(cli, 10000);
        const qint64 took = clock.elapsed();
        // doctor concludes on standard output.
        err += run.err + run.out;
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(err.contains(says), qPrintable(err));
        QVERIFY2(took <= mostMs, qPrintable(QString::number(took)));
        // Nothing was half done without a word: the sensor was not calibrated in passing.
        if (arguments.first() == QLatin1String("calibrate"))
            QVERIFY(runCli({"params", "--port", link_}).out.startsWith("temperature-offset 0.00"));
    }

    // The first write is on the line when SIGTERM comes: it is waited out, the second is not
    // sent, and the message says which offset the sensor holds now.
    void calibrationStoppedBetweenItsWritesSaysWhatWasApplied() {
        // The simulator takes a second over a reply, which opens a window between a write and its
        // acknowledgement. The time-out of 3000 ms leaves room for that delay, so a slow reply is
        // not mistaken for a lost one.
        QVERIFY(sensor_.start(
            link_, {"--temperature", "24.3", "--humidity", "55", "--turnaround", "1000"}));
        QProcess cli;
        startCli(cli, {"calibrate", "--port", link_, "--temperature", "25", "--humidity", "60",
                       "--samples", "2", "--interval", "50", "--timeout", "3000"});
        QString out;
        // Output can arrive in pieces, so it is gathered in out and the whole of it is searched
        // each time. The limit is generous because every sample costs at least the second of
        // turnaround.
        QVERIFY(waitFor(
            [&] {
                cli.waitForReadyRead(20);
                out += QString::fromUtf8(cli.readAllStandardOutput());
                return out.contains("humidity: reading");
            },
            20000));
        // The first write's acknowledgement takes a second to come.
        QTest::qWait(300);
        ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
        const CliRun run = finishedCli(cli, 10000);
        QCOMPARE(run.exitCode, 8);
        // 25 - 24.3 gives the 0.70 that was acknowledged. The humidity offset would have been 60 -
        // 55 = 5, and the message must name it as not written.
        QVERIFY2(run.err.contains("Written and acknowledged: temperature-offset 0.70; not "
                                  "written: humidity-offset."),
                 qPrintable(run.err));
        // The message is held against the sensor's own registers: the first offset is there, the
        // second is still 0.00.
        const CliRun params = runCli({"params", "--port", link_, "--timeout", "3000"});
        QVERIFY2(params.out.startsWith("temperature-offset 0.70 (温度偏移)\nhumidity-offset 0.00"),
                 qPrintable(params.out));
    }

    // No acknowledgement, a garbled one, or a new address that answers nowhere: the write may
    // have been applied, and the message says so and how to check.
    void writesOfUnknownOutcomeSaySo_data() {
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::addColumn<QStringList>("check"); // a later command, and what it prints
        QTest::addColumn<QString>("holds");
        const QStringList setOffset{"params", "set",       "temperature-offset",
                                    "1.5",    "--timeout", "100"};
        // The sensor takes the value and only its reply is lost, so the program sees a time-out
        // and gives 4 although the later params shows 1.5. With a garbled reply the result is the
        // same but the code is 5.
        QTest::newRow("write not acknowledged")
            << QStringList{"--write-ack", "drop"} << setOffset << 4 << "may have been applied"
            << QStringList{"params"} << "temperature-offset 1.5";
        QTest::newRow("acknowledgement garbled")
            << QStringList{"--write-ack", "corrupt"} << setOffset << 5
            << "may have been applied. Check with: tlx3097-cli params" << QStringList{"params"}
            << "temperature-offset 1.5";
        // The sensor keeps its old address and stays silent about the write. Asking at 1 still
        // brings an answer, so the message can be definite where the next row must leave the
        // outcome open.
        QTest::newRow("address change unacknowledged and not taken")
            << QStringList{"--write-ack", "drop", "--forget-address"}
            << QStringList{"address", "set", "7", "--from", "1", "--timeout", "100"} << 4
            << "still answers at 1" << QStringList{"read", "--address", "1"} << "temperature";
        // With every reply dropped a later command could read nothing either, so the check is left
        // empty and the slot skips it.
        QTest::newRow("new address answers nowhere")
            << QStringList{"--drop", "100"}
            << QStringList{"address",   "set", "7",         "--from", "1",
                           "--timeout", "100", "--retries", "0"}
            << 4 << "may have been applied. Find the sensor" << QStringList{} << "";
        // "Nothing" refers to acknowledgements: the temperature offset of 0.70 did reach the
        // sensor, as the check shows. The humidity write is not attempted once the first one has
        // an unknown outcome.
        QTest::newRow("calibration write not acknowledged")
            << QStringList{"--temperature", "24.3", "--humidity", "55", "--write-ack", "drop"}
            << QStringList{"calibrate", "--temperature", "25", "--humidity", "60", "--samples",
                           "2",         "--interval",    "50", "--timeout",  "100"}
            << 4 << "Written and acknowledged: nothing; not written: humidity-offset."
            << QStringList{"params"} << "temperature-offset 0.70 (温度偏移)\nhumidity-offset 0.00";
    }

    void writesOfUnknownOutcomeSaySo() {
        QFETCH(QStringList, sensor);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QFETCH(QStringList, check);
        QFETCH(QString, holds);
        QVERIFY(sensor_.start(link_, sensor));
        const CliRun run = runCli(arguments + QStringList{"--port", link_});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        if (!check.isEmpty()) {
            // The simulator still runs with the same options. They spoil the replies to writes,
            // not to reads, so this command can see what was really stored.
            const CliRun later = runCli(check + QStringList{"--port", link_});
            QVERIFY2(later.out.contains(holds), qPrintable(later.out));
        }
    }

    // A failed write to standard output or to the log is an output error: exit 7, the file and
    // the system's reason.
    void outputFailures_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("standardOutput");
        QTest::addColumn<QString>("says");
        // On Linux a write to /dev/full fails with "No space left on device", which gives a full
        // disk without filling one.
        QTest::newRow("read to a full disk")
            << QStringList{"read"} << "/dev/full"
            << "Cannot write to standard output: No space left on device.";
        QTest::newRow("params to a full disk")
            << QStringList{"params"} << "/dev/full"
            << "Cannot write to standard output: No space left on device.";
        QTest::newRow("help to a full disk") << QStringList{"--help"} << "/dev/full"
                                             << "No space left on device";
        QTest::newRow("log to a full disk")
            << QStringList{"log", "--count", "1"} << "/dev/full"
            << "Cannot write standard output: No space left on device.";
        // Standard output stays connected to the test here; the failing file is the one named by
        // --output, and the message must name it.
        QTest::newRow("log --output on a full disk")
            << QStringList{"log", "--count", "1", "--output", "/dev/full"} << ""
            << "Cannot write /dev/full: No space left on device.";
    }

    void outputFailures() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, standardOutput);
        QFETCH(QString, says);
        QVERIFY(sensor_.start(link_, Readings));
        QProcess cli;
        // The redirection has to be set before the process starts; QProcess applies it while
        // starting the child.
        if (!standardOutput.isEmpty())
            cli.setStandardOutputFile(standardOutput);
        startCli(cli, arguments + QStringList{"--port", link_});
        const CliRun run = finishedCli(cli);
        QCOMPARE(run.exitCode, 7);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
    }

    // The disk fills in the third row (a file size limit stands for it): the row is taken back,
    // the summary counts the two in the file, and the next log starts on a line of its own.
    void aRowThatDoesNotFitIsTakenBack() {
        QVERIFY(sensor_.start(link_, Readings));
        const QString file = dir_->filePath("log.csv");
        // Header 41 bytes, rows 47 each: 13 bytes of the third fit.
        constexpr rlim_t Limit = 41 + 2 * 47 + 13;
        QProcess cli;
        // This runs in the child between fork and exec, so the limit binds the program and not the
        // test. Exceeding it raises SIGXFSZ, which by default kills the process; ignored, a
        // setting that survives exec, it lets the write fail with "File too large". Limit is a
        // constant expression, so the lambda needs no capture.
        cli.setChildProcessModifier([] {
            const rlimit limit{Limit, Limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        });
        startCli(cli,
                 {"log", "--port", link_, "--count", "5", "--interval", "50", "--output", file});
        const CliRun run = finishedCli(cli);
        QCOMPARE(run.exitCode, 7);
        QVERIFY2(run.err.contains(QStringLiteral("Cannot write %1: File too large.").arg(file)),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains("2 polls: 2 ok"), qPrintable(run.err));
        // The limit is 41 + 94 + 13 = 148 bytes, but the file must end at 135: the 13 bytes of the
        // third row that did fit are gone again.
        QCOMPARE(contents(file).size(), 41 + 2 * 47);

        // This run has no size limit and appends. Were a piece of the third row still there, the
        // new row would be glued to it.
        QCOMPARE(runCli({"log", "--port", link_, "--count", "1", "--output", file}).exitCode, 0);
        const QStringList rows = lines(file);
        // The header, the two rows that were kept and the one just added; the header is not
        // repeated when a log is appended to.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.first(), Header);
        for (const QString& row : rows.mid(1))
            QVERIFY2(Row.match(row).hasMatch(), qPrintable(row));
    }

    void appendingKeepsRowsWholeAndRefusesFilesOfAnotherKind_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        const QStringList log{"log", "--count", "1", "--output", "<dir>/file.csv"};
        // The file stops in the middle of a row with no line end, as after a sudden power loss.
        // The log is accepted and continued, so the exit code is 0.
        QTest::newRow("a log that ends inside a row")
            << log << QByteArray(Header.toUtf8() + "\n2026-12-13T18:04:05.120+00:00,1,21") << 0
            << "1 poll: 1 ok";
        QTest::newRow("a CSV of another kind")
            << log << QByteArray("a,b,c\n1,2,3\n") << 7 << "is not a file of this kind";
        QTest::newRow("a record of another kind")
            << QStringList{"commission", "--addresses",    "2-4",
                           "--record",   "<dir>/file.csv", "--once"}
            << QByteArray("a,b,c\n") << 7 << "is not a file of this kind";
    }

    void appendingKeepsRowsWholeAndRefusesFilesOfAnotherKind() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, before);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QVERIFY(sensor_.start(link_, Readings));
        const QString file = dir_->filePath("file.csv");
        QVERIFY(write(file, before));
        const CliRun run = runCli(inFolder(arguments, dir_->path()) + QStringList{"--port", link_});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        // A refused file belongs to somebody else's data and must be unchanged to the byte. In
        // these rows there is no new line to look for.
        if (exitCode != 0) {
            QCOMPARE(contents(file), before);
            return;
        }
        const QByteArray after = contents(file);
        // The broken row is neither completed nor removed: a line end closes it, and the new row
        // follows on a line of its own.
        QVERIFY(after.startsWith(before + '\n'));
        QVERIFY2(Row.match(lines(file).last()).hasMatch(), after.constData());
    }

    // Every command that takes --json ends a failure with one object on standard output.
    void jsonFailuresEndWithOneObject_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // Code 3 goes with arguments that are in order, where the missing port is what fails. Code
        // 2 goes with those refused earlier: 9 is above the light scaling limit of 5, and
        // calibrate and commission lack what they need.
        QTest::newRow("read") << QStringList{"read"} << 3;
        QTest::newRow("params") << QStringList{"params"} << 3;
        QTest::newRow("params set") << QStringList{"params", "set", "light-scaling", "9"} << 2;
        QTest::newRow("address") << QStringList{"address"} << 3;
        QTest::newRow("address set") << QStringList{"address", "set", "7", "--from", "1"} << 3;
        QTest::newRow("scan") << QStringList{"scan"} << 3;
        QTest::newRow("doctor") << QStringList{"doctor"} << 3;
        QTest::newRow("calibrate") << QStringList{"calibrate"} << 2;
        QTest::newRow("commission") << QStringList{"commission"} << 2;
        QTest::newRow("ports") << QStringList{"ports", "extra"} << 2;
        QTest::newRow("an unknown option") << QStringList{"read", "--colour"} << 2;
    }

    void jsonFailuresEndWithOneObject() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const CliRun run =
            runCli(arguments + QStringList{"--json", "--port", dir_->filePath("none")});
        QCOMPARE(run.exitCode, exitCode);
        // One line end means that the object stands on a single line with nothing around it, so a
        // script can read the output line by line.
        QCOMPARE(run.out.count('\n'), 1);
        const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // A missing "exit" would read as 0, which matches none of the rows, so this also proves
        // that the field is there.
        QCOMPARE(object.value("exit").toInt(), exitCode);
        QVERIFY2(!object.value("error").toString().isEmpty(), qPrintable(run.out));
    }

    // The log command has no JSON form, so even the refusal stays plain text on standard error and
    // standard output remains empty.
    void logSaysWhichCommandsTakeJson() {
        const CliRun run = runCli({"log", "--json", "--port", dir_->filePath("none")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("--json is for every other command"), qPrintable(run.err));
    }

    // A log holds the line through the link; the device itself, named by its own path, is
    // busy for everyone else, and the message names the log. And the other way round.
    void oneDeviceUnderTwoNames_data() {
        QTest::addColumn<bool>("logByLink");
        QTest::newRow("log by the link, read by the device") << true;
        QTest::newRow("log by the device, read by the link") << false;
    }

    void oneDeviceUnderTwoNames() {
        QFETCH(bool, logByLink);
        QVERIFY(sensor_.start(link_, Readings));
        // The link resolved to the pseudo-terminal itself: a second path to the same device.
        const QString device = QFileInfo(link_).canonicalFilePath();
        const QString logPort = logByLink ? link_ : device;
        const QString otherPort = logByLink ? device : link_;
        QProcess log;
        startCli(log, {"log", "--port", logPort, "--interval", "50"});
        QString rows;
        // A finished row proves that the log has the port open. Without this wait the read below
        // could get there first and succeed.
        QVERIFY(waitFor(
            [&] {
                rows += QString::fromUtf8(log.readAllStandardOutput());
                return rows.contains(",ok\n");
            },
            5000));
        // The process number must be taken while the log runs; QProcess gives 0 once it has ended.
        const QString holder = QStringLiteral("tlx3097-cli (pid %1)").arg(log.processId());
        const CliRun read = runCli({"read", "--port", otherPort});
        QCOMPARE(read.exitCode, 3);
        // The simulator holds its end of the line open too, and may be named with it.
        QVERIFY2(read.err.contains("is in use by ") && read.err.contains(holder),
                 qPrintable(read.err));
        const CliRun doctor = runCli({"doctor", "--port", otherPort, "--json"});
        QCOMPARE(doctor.exitCode, 3);
        const QJsonObject found = QJsonDocument::fromJson(doctor.out.toUtf8()).object();
        QCOMPARE(found.value("conclusion").toString(), "busy");
        QVERIFY2(found.value("advice").toString().contains(holder), qPrintable(doctor.out));
        // The log was still polling well after the refused attempts, and SIGTERM is a normal end
        // for it, so it must finish with 0.
        log.terminate();
        QCOMPARE(finishedCli(log).exitCode, 0);
    }

    // While the line is down every round still has a row for each station, in order.
    void aLineThatIsDownKeepsARowPerStationAndRound() {
        QVERIFY(sensor_.start(link_, Readings));
        const QString file = dir_->filePath("log.csv");
        QProcess cli;
        startCli(cli, {"log", "--port", link_, "--address", "1,2", "--interval", "100", "--timeout",
                       "30", "--retries", "0", "--output", file});
        // More than four lines means the header and at least four rows, so two whole rounds of the
        // two stations are in the file before the line is cut.
        QVERIFY(waitFor([&] { return lines(file).size() > 4; }, 5000));
        sensor_.vanish();
        // Eight such rows are four rounds of two stations, enough to show that the pattern holds
        // while the line stays down.
        QVERIFY(waitFor([&] { return lines(file).join('\n').count("disconnected") >= 8; }, 5000));
        cli.terminate();
        QCOMPARE(finishedCli(cli).exitCode, 0);
        const QStringList rows = lines(file).mid(1);
        // An even number shows that the signal did not cut a round in half: both stations have
        // their row in the last one.
        QVERIFY(rows.size() % 2 == 0);
        for (int i = 0; i < rows.size(); ++i) {
            QVERIFY2(Row.match(rows[i]).hasMatch(), qPrintable(rows[i]));
            // Rows 0, 1, 2, 3 must belong to stations 1, 2, 1, 2. A row left out or doubled at the
            // moment of the cut would shift all that follow.
            QCOMPARE(rows[i].section(',', 1, 1).toInt(), 1 + i % 2);
        }
        QVERIFY(rows.last().endsWith(",disconnected"));
        QVERIFY(rows[rows.size() - 2].endsWith(",disconnected"));
    }

    void exitCodesScriptsCanTrust_data() {
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // One station polled twice gives two polls in the summary. The code is 4 although the log
        // ran to its requested count, because none of them was answered.
        QTest::newRow("log where no poll was ok")
            << QStringList{"--stations", "none"}
            << QStringList{"log", "--count", "2", "--interval", "50", "--timeout", "50"} << 4
            << "2 polls: 0 ok, 2 time-outs";
        QTest::newRow("log of garbled replies")
            << QStringList{"--corrupt", "100"}
            << QStringList{"log", "--count", "1", "--retries", "0"} << 5 << "1 poll: 0 ok";
        // The whole summary line is compared here, so its wording, the order of the counts and the
        // singular "1 poll" are fixed for scripts that read it.
        QTest::newRow("log with one poll, ok")
            << Readings << QStringList{"log", "--count", "1"} << 0
            << "1 poll: 1 ok, 0 time-outs, 0 CRC errors, 0 exceptions, 0 bad replies, 0 "
               "disconnected.";
        // No retries still means one attempt, and the message counts attempts, not retries.
        QTest::newRow("read, one attempt")
            << QStringList{"--stations", "none"}
            << QStringList{"read", "--retries", "0", "--timeout", "50"} << 4 << "(1 attempt)";
    }

    void exitCodesScriptsCanTrust() {
        QFETCH(QStringList, sensor);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QVERIFY(sensor_.start(link_, sensor));
        const CliRun run = runCli(arguments + QStringList{"--port", link_});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
    }

    void helpKeepsEachSynopsisWhole_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("synopsis");
        QTest::newRow("params") << "params"
                                << "params [set NAME VALUE]";
        QTest::newRow("address") << "address"
                                 << "address [set NEW --from OLD]";
        QTest::newRow("commission") << "commission"
                                    << "commission --addresses 2-20 --record FILE.csv [--once]";
    }

    void helpKeepsEachSynopsisWhole() {
        QFETCH(QString, command);
        QFETCH(QString, synopsis);
        const CliRun run = runCli({command, "--help"});
        QCOMPARE(run.exitCode, 0);
        // The synopsis is searched as one unbroken piece, so a line break inserted inside it, for
        // example before VALUE, makes the test fail.
        QVERIFY2(run.out.contains(synopsis), qPrintable(run.out));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString link_;
    // Shared by all slots: a slot that needs a line starts it with its own options, and cleanup
    // takes it away again.
    tlx::test::SimSensor sensor_;
};

QTEST_GUILESS_MAIN(TestCliHostile)
#include "test_cli_hostile.moc"
