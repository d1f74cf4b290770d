#pragma once

#include "peers/scoped_process.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <memory>

namespace tlx::test {

// tlx3097-sim for a test: it ends with the test, and is stopped (SIGTERM, then SIGKILL) however
// the test ends.
class SimProcess {
public:
    // SIGKILL, as when the adapter is pulled or the server loses power: a serial line hangs up
    // and leaves its link behind, every connection drops.
    void vanish() {
        if (!process_)
            return;
        process_->kill();
        process_.reset();
    }

    bool running() const { return process_ && process_->process().state() == QProcess::Running; }

protected:
    bool launch(const QStringList& arguments) {
        process_ = std::make_unique<ScopedProcess>();
        process_->endWithTest();
        return process_->start(QStringLiteral(TLX_SIM_PATH), arguments);
    }

    // The next line the simulator prints; empty when it is not running or says nothing.
    QString readLine() { return process_ ? process_->readLine() : QString(); }

    // Only to a running simulator: the process id of one that ended is 0, the whole group.
    void signal(int number) {
        if (running())
            ::kill(static_cast<pid_t>(process_->process().processId()), number);
    }

private:
    std::unique_ptr<ScopedProcess> process_;
};

} // namespace tlx::test
