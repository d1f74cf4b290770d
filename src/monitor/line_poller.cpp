#include "monitor/line_poller.h"

#include "modbus/reply_match.h"
#include "monitor/backoff.h"
#include "monitor/service_log.h"
#include "protocol/protocol.h"
#include "protocol/register_map.h"
#include "protocol/request_builder.h"
#include "serial/port_argument.h"

#include <QDateTime>

namespace tlx::monitor {
namespace {

constexpr std::chrono::seconds ReopenEvery{1};
constexpr std::chrono::hours OffsetsEvery{1};

PollResult pollResult(modbus::Status status) {
    switch (status) {
    case modbus::Status::Ok:
        return PollResult::Ok;
    case modbus::Status::NoAnswer:
    case modbus::Status::Interrupted: // the monitor never interrupts its master
        return PollResult::Timeout;
    case modbus::Status::BadCrc:
        return PollResult::Crc;
    case modbus::Status::BadReply:
        return PollResult::BadReply;
    case modbus::Status::Exception:
        return PollResult::Exception;
    case modbus::Status::PortLost:
        return PollResult::Disconnected;
    }
    return PollResult::BadReply;
}

QString openProblem(line::LineFailure failure) {
    switch (failure) {
    case line::LineFailure::None:
        return {};
    case line::LineFailure::Missing:
        return QStringLiteral("no such device");
    case line::LineFailure::NoPermission:
        return QStringLiteral("no permission (is the user in the group dialout?)");
    case line::LineFailure::Busy:
        return QStringLiteral("another program holds it");
    default:
        break;
    }
    return QStringLiteral("it would not open");
}

line::Endpoint serialDevice(const QString& path) {
    line::Endpoint endpoint;
    endpoint.device = path;
    return endpoint;
}

} // namespace

LinePoller::LinePoller(const LineConfig& line, const QString& configDir, StationBoard& board,
                       QObject* parent)
    : QObject(parent), line_(line), device_(resolvePortArgument(line.endpoint, configDir)),
      board_(board), port_(serialDevice(device_), {line.baud, true}),
      master_(port_, {line.baud, line.timeout, line.retries, {}}) {
    for (const StationConfig& station : line.stations) {
        const QString label =
            station.name.isEmpty()
                ? QString::number(station.station)
                : QStringLiteral("%1 (%2)").arg(station.station).arg(station.name);
        stations_.push_back({station.station, label});
    }
    roundTimer_.setInterval(line.interval);
    reopenTimer_.setInterval(ReopenEvery);
    connect(&roundTimer_, &QTimer::timeout, this, &LinePoller::tick);
    connect(&reopenTimer_, &QTimer::timeout, this, &LinePoller::tryReopen);
    connect(&master_, &modbus::RtuMaster::finished, this, &LinePoller::onFinished);
    connect(&master_, &modbus::RtuMaster::portLost, this, &LinePoller::lineLost);
}

void LinePoller::start() {
    if (!openPort()) {
        down_ = true;
        board_.setLineDown(line_.name, true, QDateTime::currentDateTimeUtc());
        reopenTimer_.start();
        return;
    }
    roundTimer_.start();
    startRound();
}

bool LinePoller::openPort() {
    const QString problem = openProblem(port_.open() ? line::LineFailure::None : port_.failure());
    if (problem.isEmpty()) {
        lastOpenProblem_.clear();
        return true;
    }
    // Said once, not at every try of the reopen timer.
    if (problem != lastOpenProblem_)
        logLine(QStringLiteral("line %1: cannot open %2 (%3): %4; trying again every second")
                    .arg(line_.name, line_.endpoint, device_, problem));
    lastOpenProblem_ = problem;
    return false;
}

void LinePoller::tick() {
    if (inRound_)
        tickMissed_ = true; // a round longer than the interval delays the next, never overlaps
    else
        startRound();
}

void LinePoller::startRound() {
    if (down_)
        return;
    inRound_ = true;
    next_ = 0;
    step_ = Step::Readings;
    pollNext();
}

void LinePoller::pollNext() {
    const auto now = Clock::now();
    while (next_ < stations_.size() && stations_[next_].nextTry > now)
        ++next_;
    if (next_ >= stations_.size()) {
        endRound();
        return;
    }
    const Station& station = stations_[next_];
    if (step_ == Step::Readings)
        submit(
            protocol::registerRead(station.number, protocol::Temperature, protocol::ReadingCount));
    else
        submit(protocol::registerRead(station.number, protocol::FirstParameter, 2));
}

void LinePoller::submit(const protocol::Request& request) {
    if (!master_.submit(request))
        lineLost();
}

void LinePoller::onFinished(const modbus::Outcome& outcome) {
    if (!inRound_ || next_ >= stations_.size())
        return;
    if (outcome.status == modbus::Status::PortLost) {
        lineLost();
        return;
    }
    Station& station = stations_[next_];
    if (step_ == Step::Readings) {
        takeReadings(station, outcome);
        if (outcome.status == modbus::Status::Ok && Clock::now() >= station.offsetsDue) {
            step_ = Step::Offsets;
            pollNext();
            return;
        }
    } else {
        takeOffsets(station, outcome);
    }
    step_ = Step::Readings;
    ++next_;
    pollNext();
}

void LinePoller::takeReadings(Station& station, const modbus::Outcome& outcome) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (outcome.status != modbus::Status::Ok) {
        const PollResult result = pollResult(outcome.status);
        if (station.failures == 0)
            logLine(QStringLiteral("line %1: station %2 does not answer (%3)")
                        .arg(line_.name, station.label, pollResultName(result)));
        ++station.failures;
        station.nextTry = Clock::now() + backoffDelay(station.failures, line_.interval);
        board_.recordFailure(line_.name, station.number, result, now);
        return;
    }
    if (station.failures > 0)
        logLine(QStringLiteral("line %1: station %2 answers again").arg(line_.name, station.label));
    station.failures = 0;
    station.nextTry = {};
    const QList<quint16> words = modbus::registerWords(outcome.reply);
    const QString point = QStringLiteral(".");
    board_.recordReading(line_.name, station.number,
                         {registerText(protocol::Temperature, words[0], point).toDouble(),
                          registerText(protocol::Humidity, words[1], point).toDouble(), words[2],
                          now});
}

void LinePoller::takeOffsets(Station& station, const modbus::Outcome& outcome) {
    // A failed offsets read is tried again at the next round; the readings speak for the station.
    if (outcome.status != modbus::Status::Ok)
        return;
    station.offsetsDue = Clock::now() + OffsetsEvery;
    const QList<quint16> words = modbus::registerWords(outcome.reply);
    const QString point = QStringLiteral(".");
    board_.recordOffsets(line_.name, station.number,
                         {parameterText(0, words[0], point).toDouble(),
                          parameterText(1, words[1], point).toDouble(),
                          QDateTime::currentDateTimeUtc()});
}

void LinePoller::endRound() {
    inRound_ = false;
    if (tickMissed_) {
        tickMissed_ = false;
        startRound();
    }
}

void LinePoller::lineLost() {
    if (down_)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (inRound_ && next_ < stations_.size())
        board_.recordFailure(line_.name, stations_[next_].number, PollResult::Disconnected, now);
    down_ = true;
    inRound_ = false;
    tickMissed_ = false;
    roundTimer_.stop();
    port_.close();
    board_.setLineDown(line_.name, true, now);
    logLine(QStringLiteral("line %1: %2 went away; reopening it every second")
                .arg(line_.name, line_.endpoint));
    reopenTimer_.start();
}

void LinePoller::tryReopen() {
    if (!openPort())
        return;
    reopenTimer_.stop();
    down_ = false;
    logLine(QStringLiteral("line %1: %2 is open; polling").arg(line_.name, line_.endpoint));
    board_.setLineDown(line_.name, false, QDateTime::currentDateTimeUtc());
    for (Station& station : stations_)
        station.nextTry = {};
    roundTimer_.start();
    startRound();
}

} // namespace tlx::monitor
