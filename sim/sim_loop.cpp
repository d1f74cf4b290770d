/*
 * Answers requests from a pseudo-terminal or from TCP clients with simulated sensors and times the
 * replies as a serial line would. run hands arrived requests to handleInput and handleNetRequest,
 * which get a reply from bus_ and pass it to schedule; that applies faults, delay and framing and
 * appends to outgoing_, from which runDue writes what has fallen due. nextEvent reads the same
 * queue and timers to tell run how long it may sleep. Echoes and noise bursts skip the queue and
 * go out at once.
 */
#include "sim_loop.h"

#include "line/wire_timing.h"
#include "line_baud.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>

namespace tlx::sim {
namespace {

constexpr std::chrono::seconds DriftPeriod{1};
constexpr std::chrono::milliseconds SplitGap{1};
// How long the simulated gateway waits on its serial side before it answers exception 0x0B.
constexpr std::chrono::milliseconds GatewayWait{100};

} // namespace

// bus_ is filled by newSensors(), which reads options_, so options_ must stay declared ahead of
// bus_ in the class. The options are kept by reference and have to outlive the loop.
SimLoop::SimLoop(const SimOptions& options, PtyLine* line, NetServer* net)
    : options_(options), line_(line), net_(net), bus_(newSensors()),
      faults_(options.faults, options.seed), driftEngine_(options.seed + 1) {}

// Each Slave holds its own copy of the registers, so drift or a write on one station leaves the
// others alone.
std::vector<Attached> SimLoop::newSensors() const {
    const Registers registers = initialRegisters(options_.temperature, options_.humidity,
                                                 static_cast<quint16>(options_.illuminance));
    std::vector<Attached> sensors;
    for (const SensorSpec& spec : options_.sensors) {
        Slave slave(registers, static_cast<quint8>(spec.station));
        slave.forgetWrites(options_.forgetWrites);
        slave.forgetAddress(options_.forgetAddress);
        sensors.push_back({slave, spec.baud});
    }
    return sensors;
}

void SimLoop::toggleMute() {
    muted_ = !muted_;
    bus_.silence(muted_ ? options_.muteOnUsr2 : QList<int>{});
    QStringList stations;
    for (int station : options_.muteOnUsr2)
        stations << QString::number(station);
    // A line on stdout once the change holds, so that whoever sent the signal can wait for it.
    std::printf("%s %s\n", muted_ ? "silent" : "answering",
                stations.join(QLatin1Char(',')).toLatin1().constData());
    // Stdout into a pipe is block-buffered; without the flush the waiting process would not see
    // the line.
    std::fflush(stdout);
}

int SimLoop::run(SignalFlags& flags, const sigset_t& waitMask) {
    const auto start = Clock::now();
    if (options_.live)
        nextDrift_ = start + DriftPeriod;
    if (options_.noiseEvery.count() > 0)
        nextNoise_ = start + options_.noiseEvery;

    while (!flags.stop) {
        if (flags.swap) {
            // Cleared before the work, so that a signal landing during it sets the flag again
            // instead of being lost.
            flags.swap = 0;
            bus_ = Bus(newSensors());
            // A replaced bus has to be told again who is silent; muted_ outlives the swap.
            bus_.silence(muted_ ? options_.muteOnUsr2 : QList<int>{});
        }
        if (flags.toggleMute) {
            flags.toggleMute = 0;
            toggleMute();
        }
        runDue(Clock::now());
        const auto next = nextEvent();
        timespec wait{};
        timespec* timeout = nullptr;
        if (next != Clock::time_point::max()) {
            // An event may already be overdue, and ppoll rejects a negative timeout, hence the
            // floor of zero. 1.25 s left becomes tv_sec 1 and tv_nsec 250000000. With no event at
            // all the timeout stays null and ppoll waits for input or a signal.
            const auto left = std::max(Clock::duration::zero(), next - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait.tv_sec = static_cast<time_t>(ns / 1000000000);
            wait.tv_nsec = static_cast<long>(ns % 1000000000);
            timeout = &wait;
        }
        std::vector<pollfd> polled;
        if (line_)
            polled.push_back({line_->fd(), POLLIN, 0});
        if (net_)
            for (const pollfd& p : net_->pollSet())
                polled.push_back(p);
        // waitMask holds just for the wait and is swapped in atomically: a signal the caller keeps
        // blocked elsewhere cannot slip in between the flag checks above and the sleep.
        const int rc = ::ppoll(polled.data(), polled.size(), timeout, &waitMask);
        if (rc < 0) {
            // A signal ended the wait; the top of the loop looks at the flags.
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "tlx3097-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (line_) {
            // The line's entry was pushed first, so it is at the front here, and it is erased
            // below so that net_ gets back just its own entries. Waiting bytes are read before a
            // hang-up is looked at.
            const short events = polled.front().revents;
            if (events & POLLIN)
                handleInput(Clock::now());
            else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
                std::fprintf(stderr, "tlx3097-sim: the line failed\n");
                return 1;
            }
            polled.erase(polled.begin());
        }
        if (net_)
            for (const NetRequest& request : net_->handle(polled, Clock::now()))
                handleNetRequest(request, Clock::now());
    }
    return 0;
}

void SimLoop::handleInput(Clock::time_point now) {
    for (const QByteArray& request : stream_.push(line_->readAvailable(), now)) {
        if (options_.echo)
            line_->write(request);
        QByteArray reply = bus_.answer(request, lineBaud(line_->fd()), faults_);
        if (!reply.isEmpty())
            schedule(PtyClient, nullptr, request, reply, false, now);
    }
}

void SimLoop::handleNetRequest(const NetRequest& request, Clock::time_point now) {
    // A device server passes the echo of an adapter on; a gateway reads frames, not echoes.
    if (options_.echo && request.wire == Wire::Rtu)
        net_->send(request.client, request.frame);
    // The count goes up only when the option is on. With closeAfter 3, the client's third request
    // is the first to carry the flag.
    const bool closeAfter =
        options_.closeAfter > 0 && ++requestCounts_[request.client] >= options_.closeAfter;
    // The server's serial side runs at --baud; a sensor set to another rate answers noise.
    const QByteArray reply = bus_.answer(request.frame, options_.baud, faults_);
    // Silence on an RTU connection stays silence. For an MBAP client the empty reply goes on to
    // schedule, because a gateway answers even when its station does not.
    if (reply.isEmpty() && request.wire == Wire::Rtu) {
        if (closeAfter)
            outgoing_.push_back({now, request.client, {}, 0, true});
        return;
    }
    schedule(request.client, request.wire == Wire::Mbap ? &request : nullptr, request.frame, reply,
             closeAfter, now);
}

void SimLoop::schedule(int client, const NetRequest* header, const QByteArray& request,
                       QByteArray reply, bool closeAfter, Clock::time_point now) {
    const Verdict verdict = faults_.judge();
    // Byte 1 of the frame is the function code, so the request must hold at least two bytes.
    const bool write = static_cast<quint8>(request[1]) == WriteSingleRegister;
    using WriteAck = SimOptions::WriteAck;
    // This return comes before gatewayReply, so a dropped reply gives an MBAP client no exception
    // either.
    if (verdict.drop || (write && options_.writeAck == WriteAck::Dropped)) {
        if (closeAfter)
            outgoing_.push_back({now, client, {}, 0, true});
        return;
    }
    if (verdict.corrupt || (write && options_.writeAck == WriteAck::Corrupted))
        faults_.corrupt(reply);
    // Request and reply both count, since the request also has to cross the wire. At 9600 baud and
    // 10 bits a byte, 8 + 9 bytes take about 17.7 ms before turnaround and any extra delay.
    auto delay = std::chrono::floor<std::chrono::microseconds>(line::wireTime(
                     options_.baud, request.size() + reply.size(), line::EightNoneOne)) +
                 options_.turnaround + verdict.extraDelay;
    // Added after the delay is worked out, so it does not lengthen it, but before the gateway
    // step, whose CRC check then covers the noise too.
    if (options_.noiseAhead > 0)
        reply.prepend(faults_.noise(options_.noiseAhead));
    if (header) {
        if (!hasValidCrc(reply))
            delay += GatewayWait;
        reply = gatewayReply(*header, reply);
    }
    if (options_.merge) {
        // Held until the next reply to the same client, then both go in one write.
        QByteArray& held = held_[client];
        // The first reply is stored and the second goes out behind it, then the cycle starts over.
        // A closing reply is not stored, as no later one would release it.
        if (held.isEmpty() && !closeAfter) {
            held = reply;
            return;
        }
        reply.prepend(held);
        held.clear();
    }
    // A reply cannot complete before the one ahead of it: if the first is due at 20 ms and the
    // second would be at 15 ms, both complete at 20 ms, in queue order.
    const auto done = std::max(now + delay, lineFreeAt_);
    lineFreeAt_ = done;
    // A split reply of 9 bytes keeps the line busy for 9 ms from its first byte.
    if (options_.split)
        lineFreeAt_ += SplitGap * static_cast<int>(reply.size());
    outgoing_.push_back({delivered(done), client, reply, 0, closeAfter});
}

// Ticks count from started_. With a 16 ms tick, bytes done at 33 ms arrive at 48 ms, while those
// done at exactly 32 ms arrive at 32 ms. The early return also keeps a zero tick out of the
// division.
SimLoop::Clock::time_point SimLoop::delivered(Clock::time_point done) const {
    const Clock::duration tick = options_.adapterLatency;
    if (tick <= Clock::duration::zero())
        return done;
    // Rounding up keeps the queue in the order the replies completed.
    const auto ticks = (done - started_ + tick - Clock::duration(1)) / tick;
    return started_ + ticks * tick;
}

QByteArray SimLoop::gatewayReply(const NetRequest& request, const QByteArray& serialReply) const {
    // The gateway ends the serial frame on silence and passes on what it heard between station
    // and CRC, under the request's unit id; a frame it cannot check becomes exception 0x0B.
    if (const auto adu = line::aduFromRtu(serialReply, request.transaction))
        return line::encodeAdu({request.transaction, request.unit, adu->pdu});
    // The exception reply is the request's function code with the flag bit set, then the code:
    // 0x03 gives 0x83 0x0B. The transaction number is the request's, by which the client matches
    // the two.
    QByteArray pdu;
    pdu.append(static_cast<char>(static_cast<quint8>(request.frame[1]) | ExceptionFlag));
    pdu.append(static_cast<char>(line::GatewayTargetFailed));
    return line::encodeAdu({request.transaction, request.unit, pdu});
}

void SimLoop::write(int client, const QByteArray& bytes) {
    if (client == PtyClient) {
        if (line_)
            line_->write(bytes);
    } else if (net_) {
        net_->send(client, bytes);
    }
}

void SimLoop::runDue(Clock::time_point now) {
    // Due times rise along the queue, so the first one not due ends the round.
    for (Outgoing& out : outgoing_) {
        if (out.due > now)
            break;
        // One byte per round. The next due time counts from the last due time, not from now, so a
        // late wake-up is caught up.
        if (options_.split && !out.bytes.isEmpty()) {
            write(out.client, out.bytes.mid(out.sent, 1));
            ++out.sent;
            out.due += SplitGap;
        } else {
            write(out.client, out.bytes);
            out.sent = out.bytes.size();
        }
        if (out.sent >= out.bytes.size() && out.closeAfter && net_) {
            net_->close(out.client);
            requestCounts_.erase(out.client);
            held_.erase(out.client);
        }
    }
    // Removed after the loop, as erasing inside it would invalidate the iteration. Replies to
    // clients that have gone are discarded even if not yet due.
    std::erase_if(outgoing_, [this](const Outgoing& out) {
        return out.sent >= out.bytes.size() ||
               (out.client != PtyClient && net_ && !net_->connected(out.client));
    });

    if (now >= nextDrift_) {
        for (Attached& sensor : bus_.sensors())
            driftOneSecond(sensor.slave.registers(), driftEngine_);
        // Advanced by the period, so steps missed during a stall are made up, one a round. The
        // noise timer below restarts from now and skips what it missed.
        nextDrift_ += DriftPeriod;
    }
    if (now >= nextNoise_) {
        // Noise on the sensors' line: a device server passes it on, a gateway drops it.
        const QByteArray noise = faults_.noise(options_.noiseBytes);
        if (line_)
            line_->write(noise);
        if (net_)
            for (int client : net_->clients(Wire::Rtu))
                net_->send(client, noise);
        nextNoise_ = now + options_.noiseEvery;
    }
}

SimLoop::Clock::time_point SimLoop::nextEvent() const {
    // Both timers rest at time_point::max() while their option is off, so an idle loop with an
    // empty queue returns max(), which run takes as no timeout.
    auto next = std::min(nextDrift_, nextNoise_);
    for (const Outgoing& out : outgoing_)
        next = std::min(next, out.due);
    return next;
}

} // namespace tlx::sim
