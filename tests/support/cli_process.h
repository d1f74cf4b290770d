#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tlx::test {

// How a run of tlx3097-cli ended.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

inline Run finished(QProcess& cli) {
    return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
            QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

// tlx3097-cli in the C locale, as a script runs it.
inline void startCli(QProcess& cli, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(TLX_CLI_PATH), arguments);
}

inline Run runCli(const QStringList& arguments, int timeoutMs = 20000) {
    QProcess cli;
    startCli(cli, arguments);
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished();
        return {};
    }
    return finished(cli);
}

} // namespace tlx::test
