#pragma once

#include "bus.h"
#include "drift.h"
#include "faults.h"
#include "options.h"
#include "pty_line.h"
#include "request_stream.h"
#include "slave.h"

#include <chrono>
#include <csignal>
#include <random>
#include <vector>

namespace tlx::sim {

// The single-threaded event loop: waits in ppoll for request bytes or the next timed event
// (a reply falling due, a drift step, a noise burst), so it sleeps when the line is idle.
class SimLoop {
public:
    SimLoop(const SimOptions& options, PtyLine& line);

    // Runs until stop is set by a signal that waitMask lets through; when swap is set, the
    // sensors are replaced by new ones as they started. Returns the exit code.
    int run(const volatile std::sig_atomic_t& stop, volatile std::sig_atomic_t& swap,
            const sigset_t& waitMask);

private:
    using Clock = std::chrono::steady_clock;

    struct Outgoing {
        Clock::time_point due;
        QByteArray bytes;
        qsizetype sent = 0;
    };

    void handleInput(Clock::time_point now);
    void schedule(const QByteArray& request, QByteArray reply, Clock::time_point now);
    void runDue(Clock::time_point now);
    Clock::time_point nextEvent() const;
    std::vector<Attached> newSensors() const;

    const SimOptions& options_;
    PtyLine& line_;
    Bus bus_;
    RequestStream stream_;
    Faults faults_;
    std::mt19937 driftEngine_;
    std::vector<Outgoing> outgoing_;
    // Replies leave one after the other, as on a half-duplex wire.
    Clock::time_point lineFreeAt_{};
    Clock::time_point nextDrift_ = Clock::time_point::max();
    Clock::time_point nextNoise_ = Clock::time_point::max();
};

} // namespace tlx::sim
