#include "monitor/gateway/served_line.h"
#include "support/cli_process.h"

#include <QStandardPaths>
#include <QtTest>

using namespace tlx::test;

// mbpoll (Debian's, on libmodbus), which we did not write, as a client of the monitor's Modbus
// TCP server while the monitor polls the line's three stations; and a write through it from
// tlx3097-cli, whose short acknowledgement libmodbus would not take.
class TestGatewayMbpoll : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        mbpoll_ = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        QVERIFY2(!mbpoll_.isEmpty(), "mbpoll is not installed (tools/ensure-deps)");
    }

    // Registers 0-2 from the latest reading (the temperature's two's complement as the sensor
    // sent it), the parameters from the sensor; a write refused on a read-only line, as the log
    // says; an unknown unit; a station gone silent answers 0x0B while the others stay fresh.
    void readOnlyLineAnswersReadsAndRefusesWrites() {
        ServedLine line;
        QVERIFY(line.start({1, 2, 3}, {},
                           {"--temperature", "-5.25", "--humidity", "40", "--mute-on-usr2", "3"}));
        ServedLine::Mark mark = line.mark();
        // mbpoll numbers registers from 1 unless -0 is given.
        QCOMPARE(read(line, {"-a", "2", "-r", "1", "-c", "3"}), (QList<int>{65011, 4000, 100}));
        QCOMPARE(read(line, {"-a", "1", "-0", "-r", "5", "-c", "4"}), (QList<int>{0, 0, 0, 10000}));

        // Register 2566 is 0x0A05 at PDU address 2565: the temperature offset.
        const CliRun write = mbpoll(line, {"-a", "2", "-r", "2566"}, {"150"});
        QVERIFY2(write.exitCode != 0 && write.err.contains("Illegal function"),
                 qPrintable(write.out + write.err));
        QVERIFY2(line.logsRefusal(
                     "it may not write (serve.writers); station 2 (Room 2), register 0x0A05"),
                 qPrintable(line.log()));
        QCOMPARE(read(line, {"-a", "2", "-0", "-r", "5", "-c", "1"}), QList<int>{0});

        const CliRun unknown = mbpoll(line, {"-a", "9", "-r", "1", "-c", "3"});
        QVERIFY2(unknown.exitCode != 0 && unknown.err.contains("Gateway path unavailable"),
                 qPrintable(unknown.out + unknown.err));
        QString stale = line.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));

        QCOMPARE(line.sensor().toggleMute(), QStringLiteral("silent 3"));
        QTRY_VERIFY_WITH_TIMEOUT(line.scrape().contains("tlx3097_up" + line.labels(3) + " 0"),
                                 10000);
        mark = line.mark({1, 2});
        const CliRun silent = mbpoll(line, {"-a", "3", "-r", "1", "-c", "3"});
        QVERIFY2(silent.exitCode != 0 && silent.err.contains("Target device failed to respond"),
                 qPrintable(silent.out + silent.err));
        QCOMPARE(read(line, {"-a", "1", "-r", "1", "-c", "2"}), (QList<int>{65011, 4000}));
        stale = line.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }

    // serve.writers lets this machine write: tlx3097-cli sets station 2's temperature offset
    // through the monitor, and the next read shows it at once, although the monitor's latest
    // reading was taken before the write.
    void allowedWriteShowsInTheNextRead() {
        ServedLine line;
        QVERIFY(line.start({1, 2, 3}, "      writers: [\"127.0.0.1/32\"]\n",
                           {"--temperature", "21.5", "--humidity", "40"}));
        const ServedLine::Mark mark = line.mark();
        const QStringList at2{"--port", line.url(), "--address", "2"};
        const CliRun set = runCli(QStringList{"params", "set", "temperature-offset", "1.5"} + at2);
        QVERIFY2(set.exitCode == 0 && set.out.startsWith("temperature-offset 1.5"),
                 qPrintable(set.out + set.err));
        const CliRun after = runCli(QStringList{"read"} + at2);
        QCOMPARE(after.out, "temperature 23.00 °C\nhumidity 40.00 %RH\nilluminance 100\n");
        QVERIFY2(line.logs("CLIENT wrote station 2 (Room 2), register 0x0A05: 0 -> 150"),
                 qPrintable(line.log()));
        QCOMPARE(read(line, {"-a", "1", "-r", "1", "-c", "1"}), QList<int>{2150});
        const QString stale = line.staleSince(mark);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
    }

private:
    // One poll of the monitor's server; with values, a write of them.
    CliRun mbpoll(ServedLine& line, const QStringList& options, const QStringList& values = {}) {
        QStringList arguments{"-m", "tcp", "-p", QString::number(line.port()), "-1"};
        arguments << options << QStringLiteral("127.0.0.1");
        if (!values.isEmpty())
            arguments << QStringLiteral("--") << values;
        QProcess process;
        startCli(process, arguments, QStringLiteral("C"), mbpoll_);
        return finishedCli(process, 15000);
    }

    // The words mbpoll read, or none when it failed.
    QList<int> read(ServedLine& line, const QStringList& arguments) {
        const CliRun run = mbpoll(line, arguments);
        QList<int> words;
        static const QRegularExpression word(R"(^\[\d+\]:\s+(\d+))",
                                             QRegularExpression::MultilineOption);
        for (auto it = word.globalMatch(run.out); run.exitCode == 0 && it.hasNext();)
            words << it.next().captured(1).toInt();
        if (words.isEmpty())
            qWarning("mbpoll %s: %s", qPrintable(arguments.join(' ')), qPrintable(run.err));
        return words;
    }

    QString mbpoll_;
};

QTEST_GUILESS_MAIN(TestGatewayMbpoll)
#include "test_gateway_mbpoll.moc"
