#include "monitor/line_poller.h"

#include "line/mbap.h"
#include "modbus/reply_match.h"
#include "monitor/backoff.h"
#include "monitor/service_log.h"
#include "protocol/protocol.h"
#include "protocol/register_map.h"
#include "protocol/request_builder.h"

#include <QDateTime>

#include <utility>

namespace tlx::monitor {
namespace {

constexpr std::chrono::seconds ReopenEvery{1};

// How often a line is tried again, as the log says it. A connection attempt runs to its
// time-out before the next one starts.
QString retryPace(bool networked) {
    if (!networked)
        return QStringLiteral("every second");
    return QStringLiteral("every second, each attempt up to %1 s")
        .arg(line::ConnectTimeout.count());
}
constexpr std::chrono::hours OffsetsEvery{1};

PollResult pollResult(const modbus::Outcome& outcome) {
    switch (outcome.status) {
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
        // A gateway that heard nothing from the station: the sensor is as silent as on a line.
        return outcome.exceptionCode == line::GatewayTargetFailed ? PollResult::Timeout
                                                                  : PollResult::Exception;
    case modbus::Status::PortLost:
        return PollResult::Disconnected;
    }
    return PollResult::BadReply;
}

QString openProblem(const line::Line& line) {
    switch (line.failure()) {
    case line::LineFailure::None:
        return {};
    case line::LineFailure::Missing:
        return QStringLiteral("no such device");
    case line::LineFailure::NoPermission:
        return QStringLiteral("no permission (is the user in the group dialout?)");
    case line::LineFailure::Busy:
        return QStringLiteral("another program holds it");
    case line::LineFailure::UnknownHost:
        return QStringLiteral("the host name is not known");
    case line::LineFailure::Refused:
        return QStringLiteral("the connection was refused (is the server listening on that port?)");
    case line::LineFailure::Unreachable:
        return QStringLiteral("the network or host is unreachable (%1)").arg(line.failureDetail());
    case line::LineFailure::TimedOut:
        return QStringLiteral("no connection within a few seconds");
    case line::LineFailure::Dropped:
    case line::LineFailure::Other:
        break;
    }
    return line.failureDetail().isEmpty() ? QStringLiteral("it would not open")
                                          : line.failureDetail();
}

} // namespace

LinePoller::LinePoller(const LineConfig& line, const QString& configDir, StationBoard& board,
                       QObject* parent)
    : QObject(parent), line_(line), configDir_(configDir), board_(board) {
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
    connect(&reopenTimer_, &QTimer::timeout, this, &LinePoller::tryOpen);
}

void LinePoller::start() {
    reopenTimer_.start();
    tryOpen();
}

void LinePoller::tryOpen() {
    // An attempt the server has not answered yet is given its connect time-out.
    if (connecting_)
        return;
    if (!link_.line) {
        // The ports/comN entry a COM name stands for is read again until it names an endpoint.
        link_ = modbus::openLine(line_.endpoint, {line_.baud, line_.timeout, line_.retries, {}},
                                 configDir_, modbus::Opening::InBackground);
        if (!link_.line) {
            openFailed(line::endpointErrorText(link_.endpointError));
            return;
        }
        connect(link_.line.get(), &line::Line::opened, this, &LinePoller::onOpened);
        connect(link_.line.get(), &line::Line::openFailed, this, &LinePoller::onOpenFailed);
        connect(link_.master.get(), &modbus::RtuMaster::finished, this, &LinePoller::onFinished);
        connect(link_.master.get(), &modbus::RtuMaster::portLost, this, &LinePoller::lineLost);
    } else {
        link_.line->close();
        link_.line->open();
    }
    if (link_.line->isOpen())
        opened();
    else if (link_.line->state() == line::Line::State::Connecting)
        connecting_ = true; // onOpened() or onOpenFailed() follows
    else
        openFailed(openProblem(*link_.line));
}

void LinePoller::onOpened() {
    if (!std::exchange(connecting_, false))
        return;
    opened();
}

void LinePoller::onOpenFailed() {
    if (!std::exchange(connecting_, false))
        return;
    openFailed(openProblem(*link_.line));
}

void LinePoller::opened() {
    reopenTimer_.stop();
    lastOpenProblem_.clear();
    polling_ = true;
    if (std::exchange(down_, false)) {
        logLine(QStringLiteral("line %1: %2 is open; polling").arg(line_.name, where()));
        board_.setLineDown(line_.name, false, QDateTime::currentDateTimeUtc());
    }
    for (Station& station : stations_)
        station.nextTry = {};
    board_.recordLineState(line_.name, std::nullopt);
    roundTimer_.start();
    startRound();
}

void LinePoller::openFailed(const QString& problem) {
    if (!std::exchange(down_, true))
        board_.setLineDown(line_.name, true, QDateTime::currentDateTimeUtc());
    // Said once, not at every try of the reopen timer.
    if (problem != lastOpenProblem_)
        logLine(QStringLiteral("line %1: cannot open %2: %3; trying again %4")
                    .arg(line_.name, where(), problem,
                         retryPace(link_.line && link_.line->networked())));
    lastOpenProblem_ = problem;
}

QString LinePoller::where() const {
    if (!link_.line)
        return line_.endpoint;
    const line::Endpoint& endpoint = link_.line->endpoint();
    const QString reached = endpoint.networked() ? line::endpointUrl(endpoint) : endpoint.device;
    return reached == line_.endpoint ? reached
                                     : QStringLiteral("%1 (%2)").arg(line_.endpoint, reached);
}

void LinePoller::tick() {
    if (inRound_)
        tickMissed_ = true; // a round longer than the interval delays the next, never overlaps
    else
        startRound();
}

void LinePoller::startRound() {
    if (!polling_)
        return;
    inRound_ = true;
    roundStart_ = Clock::now();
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
    if (!link_.master->submit(request))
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
        const PollResult result = pollResult(outcome);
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
    board_.recordLineState(line_.name, Clock::now() - roundStart_);
    if (tickMissed_) {
        tickMissed_ = false;
        startRound();
    }
}

void LinePoller::lineLost() {
    if (!polling_)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (inRound_ && next_ < stations_.size())
        board_.recordFailure(line_.name, stations_[next_].number, PollResult::Disconnected, now);
    polling_ = false;
    inRound_ = false;
    tickMissed_ = false;
    roundTimer_.stop();
    link_.line->close();
    down_ = true;
    board_.setLineDown(line_.name, true, now);
    if (link_.line->networked())
        logLine(QStringLiteral("line %1: the connection to %2 dropped; connecting again %3")
                    .arg(line_.name, where(), retryPace(true)));
    else
        logLine(QStringLiteral("line %1: %2 went away; reopening it every second")
                    .arg(line_.name, where()));
    reopenTimer_.start();
}

} // namespace tlx::monitor
