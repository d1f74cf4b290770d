#pragma once

#include "bus.h"
#include "drift.h"
#include "faults.h"
#include "net_server.h"
#include "options.h"
#include "pty_line.h"
#include "request_stream.h"
#include "slave.h"

#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <vector>

namespace tlx::sim {

// Set by the signal handlers, read and cleared by the loop.
struct SignalFlags {
    volatile std::sig_atomic_t stop = 0;
    volatile std::sig_atomic_t swap = 0;       // SIGUSR1
    volatile std::sig_atomic_t toggleMute = 0; // SIGUSR2
};

// The single-threaded event loop: waits in ppoll for request bytes, new clients or the next
// timed event (a reply falling due, a drift step, a noise burst), so it sleeps when idle.
// Requests come from the pseudo-terminal or from TCP clients; all of them reach the same
// sensors, and their replies leave one after the other, as on one half-duplex line.
class SimLoop {
public:
    // line or net may be null: the simulator runs on one or the other.
    SimLoop(const SimOptions& options, PtyLine* line, NetServer* net);

    // Runs until flags.stop is set by a signal that waitMask lets through; on flags.swap the
    // sensors are replaced by new ones as they started, on flags.toggleMute the stations of
    // --mute-on-usr2 fall silent or answer again. Returns the exit code.
    int run(SignalFlags& flags, const sigset_t& waitMask);

private:
    using Clock = std::chrono::steady_clock;
    // The client of the pseudo-terminal; TCP clients count from 1.
    static constexpr int PtyClient = 0;

    struct Outgoing {
        Clock::time_point due;
        int client = PtyClient;
        QByteArray bytes;
        qsizetype sent = 0;
        bool closeAfter = false; // the connection is closed once the bytes are out
    };

    void handleInput(Clock::time_point now);
    void handleNetRequest(const NetRequest& request, Clock::time_point now);
    void schedule(int client, const NetRequest* header, const QByteArray& request, QByteArray reply,
                  bool closeAfter, Clock::time_point now);
    QByteArray gatewayReply(const NetRequest& request, const QByteArray& serialReply) const;
    void write(int client, const QByteArray& bytes);
    // When bytes complete at done reach the program: at once, or at the adapter's next tick.
    Clock::time_point delivered(Clock::time_point done) const;
    void runDue(Clock::time_point now);
    Clock::time_point nextEvent() const;
    std::vector<Attached> newSensors() const;
    void toggleMute();

    const SimOptions& options_;
    PtyLine* line_;
    NetServer* net_;
    Bus bus_;
    RequestStream stream_;
    Faults faults_;
    std::mt19937 driftEngine_;
    std::vector<Outgoing> outgoing_;
    // Requests each TCP client made, for --close-after; replies held back for --merge.
    std::map<int, int> requestCounts_;
    std::map<int, QByteArray> held_;
    // Replies leave one after the other, as on a half-duplex wire.
    Clock::time_point lineFreeAt_{};
    // The adapter's latency timer ticks from here.
    Clock::time_point started_ = Clock::now();
    Clock::time_point nextDrift_ = Clock::time_point::max();
    Clock::time_point nextNoise_ = Clock::time_point::max();
    bool muted_ = false;
};

} // namespace tlx::sim
