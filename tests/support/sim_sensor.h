#pragma once

#include "support/sim_process.h"

#include <QFileInfo>

namespace tlx::test {

// tlx3097-sim behind a link (a pseudo-terminal); vanish() leaves a stale link behind.
class SimSensor : public SimProcess {
public:
    bool start(const QString& link, const QStringList& options) {
        if (!launch(options + QStringList{QStringLiteral("--link"), link}))
            return false;
        // The simulator makes the link before it prints its device.
        return !readLine().isEmpty() && QFileInfo::exists(link);
    }

    // As when the technician connects the next sensor: new sensors as the options made them.
    void swapSensors() { signal(SIGUSR1); }

    // With --mute-on-usr2: its stations fall silent, or answer again. Returns the simulator's
    // line ("silent 1,3" or "answering 1,3") once the change holds; empty when none came.
    QString toggleMute() {
        if (!running())
            return {};
        signal(SIGUSR2);
        return readLine();
    }
};

} // namespace tlx::test
