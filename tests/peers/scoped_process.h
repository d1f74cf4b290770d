#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/prctl.h>

// A child process that is stopped however the test ends: SIGTERM first, then SIGKILL.
class ScopedProcess {
public:
    ScopedProcess() = default;
    ~ScopedProcess() { stop(); }
    ScopedProcess(const ScopedProcess&) = delete;
    ScopedProcess& operator=(const ScopedProcess&) = delete;

    bool start(const QString& program, const QStringList& arguments, int timeoutMs = 5000) {
        process_.start(program, arguments);
        return process_.waitForStarted(timeoutMs);
    }

    // Before start: should the test itself die (a crash, a time-out kill), the child gets
    // SIGTERM.
    void endWithTest() {
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    // SIGKILL: the child tidies nothing up, as when power or the adapter is lost.
    void kill(int timeoutMs = 3000) {
        process_.kill();
        process_.waitForFinished(timeoutMs);
    }

    // The first line the process prints, or an empty text when none comes in time.
    QString readLine(int timeoutMs = 5000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!process_.canReadLine() && !deadline.hasExpired() &&
               process_.state() == QProcess::Running)
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        return process_.canReadLine() ? QString::fromLocal8Bit(process_.readLine()).trimmed()
                                      : QString();
    }

    // The exit code after SIGTERM, or -1 when it had to be killed or had crashed.
    int stop(int timeoutMs = 3000) {
        if (process_.state() == QProcess::NotRunning)
            return exitCode();
        process_.terminate();
        if (!process_.waitForFinished(timeoutMs)) {
            process_.kill();
            process_.waitForFinished(timeoutMs);
            return -1;
        }
        return exitCode();
    }

    QProcess& process() { return process_; }

private:
    int exitCode() const {
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    QProcess process_;
};
