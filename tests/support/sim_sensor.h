#pragma once

#include "peers/scoped_process.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace tlx::test {

// tlx3097-sim behind a link; stopped (SIGTERM, then SIGKILL) however the test ends.
class SimSensor {
public:
    bool start(const QString& link, const QStringList& options) {
        process_ = std::make_unique<ScopedProcess>();
        // Should the test itself die (a crash, a time-out kill), the sensor goes with it.
        process_->process().setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        if (!process_->start(QStringLiteral(TLX_SIM_PATH),
                             options + QStringList{QStringLiteral("--link"), link}))
            return false;
        // The simulator makes the link before it prints its device.
        return !process_->readLine().isEmpty() && QFileInfo::exists(link);
    }

    // As when the adapter is pulled: SIGKILL, the line hangs up, a stale link stays behind.
    void vanish() {
        if (!process_)
            return;
        process_->process().kill();
        process_->process().waitForFinished(3000);
        process_.reset();
    }

    // As when the technician connects the next sensor: new sensors as the options made them.
    void swapSensors() {
        if (process_)
            ::kill(static_cast<pid_t>(process_->process().processId()), SIGUSR1);
    }

    // With --mute-on-usr2: its stations fall silent, or answer again. Returns the simulator's
    // line ("silent 1,3" or "answering 1,3") once the change holds; empty when none came.
    QString toggleMute() {
        if (!process_)
            return {};
        ::kill(static_cast<pid_t>(process_->process().processId()), SIGUSR2);
        return process_->readLine();
    }

    bool running() const { return process_ && process_->process().state() == QProcess::Running; }

private:
    std::unique_ptr<ScopedProcess> process_;
};

} // namespace tlx::test
