/*
 * Writes log lines through logLine() after naming the file with logToFile(), then reads the files
 * back. One test writes from four threads at once and checks the form, the time and the order of
 * what arrived; the other sets a small limit and checks which lines stay in the file and which
 * move to path.1.
 */
#include "monitor/service_log.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

using namespace tlx::monitor;

// The log file of a service whose standard error nobody reads: every thread's lines whole, each
// after its time, and the file handed on to path.1 once it passes its limit.
class TestServiceLog : public QObject {
    Q_OBJECT

private slots:
    void linesOfEveryThreadArriveWholeAfterTheirTime();
    void aFullFileMakesWayForANewOne();
};

namespace {

// A file that cannot be opened gives no lines, which the size checks then report. Skipping empty
// parts drops the piece after the final newline.
QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

void TestServiceLog::linesOfEveryThreadArriveWholeAfterTheirTime() {
    QTemporaryDir dir;
    // The folder "log" does not exist yet, so logToFile() has to create it.
    const QString path = dir.filePath(QStringLiteral("log/monitor.log"));
    logToFile(path);
    constexpr int Threads = 4;
    constexpr int Lines = 300;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < Lines; ++i)
                logLine(QStringLiteral("thread %1 line %2 °C").arg(t).arg(i));
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        QVERIFY(thread->wait(10000));

    const QStringList lines = linesOf(path);
    QCOMPARE(lines.size(), Threads * Lines);
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d) thread (\\d) line (\\d+) °C$"));
    // Threads may interleave in any way, but each one's own lines must come as 0, 1, 2 and so on;
    // next[t] is the number due from thread t.
    QList<int> next(Threads, 0);
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = form.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QVERIFY(QDateTime::fromString(match.captured(1), Qt::ISODate)
                    .secsTo(QDateTime::currentDateTime()) < 60);
        const int thread = match.captured(2).toInt();
        QCOMPARE(match.captured(3).toInt(), next[thread]++);
    }
}

void TestServiceLog::aFullFileMakesWayForANewOne() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitor.log"));
    const QString older = path + QStringLiteral(".1");
    // Already in the way at path.1: it must be replaced, as appending to it would give five lines.
    QFile stale(older);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("a log from long ago\n");
    stale.close();
    // Each line is 20 characters of time and 10 of text: the file passes 100 bytes at its fourth.
    logToFile(path, 100);
    for (int i = 0; i < 6; ++i)
        logLine(QStringLiteral("line %1 ..").arg(i));

    const QStringList handedOn = linesOf(older);
    QCOMPARE(handedOn.size(), 4);
    QVERIFY(handedOn.first().endsWith(QStringLiteral(" line 0 ..")));
    QVERIFY(handedOn.last().endsWith(QStringLiteral(" line 3 ..")));
    const QStringList current = linesOf(path);
    QCOMPARE(current.size(), 2);
    QVERIFY(current.first().endsWith(QStringLiteral(" line 4 ..")));
}

QTEST_GUILESS_MAIN(TestServiceLog)
#include "test_service_log.moc"
