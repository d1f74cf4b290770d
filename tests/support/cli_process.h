#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

namespace tlx::test {

// How tlx3097-cli ended: its exit code (-1 when it crashed or hung) and what it printed.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts tlx3097-cli (or another program) in the given locale, without translations from
// LANGUAGE.
inline void startCli(QProcess& cli, const QStringList& arguments,
                     const QString& locale = QStringLiteral("C"), const QString& program = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.remove(QStringLiteral("LANGUAGE"));
    cli.setProcessEnvironment(env);
    cli.start(program.isEmpty() ? QStringLiteral(TLX_CLI_PATH) : program, arguments);
    cli.waitForStarted();
}

inline CliRun finishedCli(QProcess& cli, int timeoutMs = 30000) {
    if (!cli.waitForFinished(timeoutMs))
        return {};
    return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
            QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

inline CliRun runCli(const QStringList& arguments, const QString& locale = QStringLiteral("C")) {
    QProcess cli;
    startCli(cli, arguments, locale);
    return finishedCli(cli);
}

// Waits until the process has written the text to standard error, keeping what it read.
inline bool waitForError(QProcess& cli, QString& seen, const QString& text, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(text)) {
        if (deadline.hasExpired() || cli.state() != QProcess::Running)
            return false;
        cli.waitForReadyRead(50);
        seen += QString::fromUtf8(cli.readAllStandardError());
    }
    return true;
}

// Waits, running the event loop, until done() holds.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The file's lines without empty ones; none when it cannot be read.
inline QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A row of the log's CSV.
inline const QRegularExpression& logRow() {
    static const QRegularExpression row(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,\d+,(-?\d+\.\d\d)?,(\d+\.\d\d)?,)"
        R"((ok|timeout|crc|exception|badreply|disconnected)$)"));
    return row;
}

} // namespace tlx::test
