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

// Set by the signal handlers, read and cleared by the loop.
struct SignalFlags {
    volatile std::sig_atomic_t stop = 0;
    volatile std::sig_atomic_t swap = 0;       // SIGUSR1
    volatile std::sig_atomic_t toggleMute = 0; // SIGUSR2
};

// The single-threaded event loop: waits in ppoll for request bytes or the next timed event
// (a reply falling due, a drift step, a noise burst), so it sleeps when the line is idle.
class SimLoop {
public:
    SimLoop(const SimOptions& options, PtyLine& line);

    // Runs until flags.stop is set by a signal that waitMask lets through; on flags.swap the
    // sensors are replaced by new ones as they started, on flags.toggleMute the stations of
    // --mute-on-usr2 fall silent or answer again. Returns the exit code.
    int run(SignalFlags& flags, const sigset_t& waitMask);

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
    void toggleMute();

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
    bool muted_ = false;
};

} // namespace tlx::sim
