#include "sim_loop.h"

#include "line_baud.h"
#include "wire_timing.h"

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

} // namespace

SimLoop::SimLoop(const SimOptions& options, PtyLine& line)
    : options_(options), line_(line), bus_(newSensors()), faults_(options.faults, options.seed),
      driftEngine_(options.seed + 1) {}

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
            flags.swap = 0;
            bus_ = Bus(newSensors());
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
            const auto left = std::max(Clock::duration::zero(), next - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait.tv_sec = static_cast<time_t>(ns / 1000000000);
            wait.tv_nsec = static_cast<long>(ns % 1000000000);
            timeout = &wait;
        }
        pollfd pfd{line_.fd(), POLLIN, 0};
        const int rc = ::ppoll(&pfd, 1, timeout, &waitMask);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "tlx3097-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (pfd.revents & POLLIN)
            handleInput(Clock::now());
        else if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            std::fprintf(stderr, "tlx3097-sim: the line failed\n");
            return 1;
        }
    }
    return 0;
}

void SimLoop::handleInput(Clock::time_point now) {
    for (const QByteArray& request : stream_.push(line_.readAvailable(), now)) {
        if (options_.echo)
            line_.write(request);
        QByteArray reply = bus_.answer(request, lineBaud(line_.fd()), faults_);
        if (!reply.isEmpty())
            schedule(request, reply, now);
    }
}

void SimLoop::schedule(const QByteArray& request, QByteArray reply, Clock::time_point now) {
    const Verdict verdict = faults_.judge();
    const bool write = static_cast<quint8>(request[1]) == WriteSingleRegister;
    using WriteAck = SimOptions::WriteAck;
    if (verdict.drop || (write && options_.writeAck == WriteAck::Dropped))
        return;
    if (verdict.corrupt || (write && options_.writeAck == WriteAck::Corrupted))
        faults_.corrupt(reply);
    const auto delay = wireTime(options_.baud, request.size() + reply.size()) +
                       options_.turnaround + verdict.extraDelay;
    const auto due = std::max(now + delay, lineFreeAt_);
    lineFreeAt_ = due;
    if (options_.split)
        lineFreeAt_ += SplitGap * static_cast<int>(reply.size());
    outgoing_.push_back({due, reply, 0});
}

void SimLoop::runDue(Clock::time_point now) {
    // Due times rise along the queue, so the first one not due ends the round.
    for (Outgoing& out : outgoing_) {
        if (out.due > now)
            break;
        if (options_.split) {
            line_.write(out.bytes.mid(out.sent, 1));
            ++out.sent;
            out.due += SplitGap;
        } else {
            line_.write(out.bytes);
            out.sent = out.bytes.size();
        }
    }
    std::erase_if(outgoing_, [](const Outgoing& out) { return out.sent >= out.bytes.size(); });

    if (now >= nextDrift_) {
        for (Attached& sensor : bus_.sensors())
            driftOneSecond(sensor.slave.registers(), driftEngine_);
        nextDrift_ += DriftPeriod;
    }
    if (now >= nextNoise_) {
        line_.write(faults_.noise(options_.noiseBytes));
        nextNoise_ = now + options_.noiseEvery;
    }
}

SimLoop::Clock::time_point SimLoop::nextEvent() const {
    auto next = std::min(nextDrift_, nextNoise_);
    for (const Outgoing& out : outgoing_)
        next = std::min(next, out.due);
    return next;
}

} // namespace tlx::sim
