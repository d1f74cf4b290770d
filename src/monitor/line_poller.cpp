/*
 * Connects one line's round poller to the station board, the log and the requests of other
 * masters. The rounds ask makeLink() for the line and its queue, and their signals come back to
 * the handlers here. What the board must learn is posted to its feed as a closure holding copies,
 * because the board lives on its own thread. down_, silent_ and lastOpenProblem_ remember what was
 * already said, so that the log tells of changes and not of every poll or try.
 */
#include "monitor/line_poller.h"

#include "monitor/line_overrun.h"
#include "monitor/service_log.h"
#include "protocol/protocol.h"

namespace tlx::monitor {
namespace {

constexpr std::chrono::hours OffsetsEvery{1};

// How often a line is tried again, as the log says it. A connection attempt runs to its
// time-out before the next one starts.
QString retryPace(bool networked) {
    if (!networked)
        return QStringLiteral("every second");
    return QStringLiteral("every second, each attempt up to %1 s")
        .arg(line::ConnectTimeout.count());
}

// The endpoint error goes first: the failure and its detail are read only when the port did name
// an endpoint.
QString openProblemText(const sensor::OpenProblem& problem) {
    if (problem.endpointError != line::EndpointError::None)
        return line::endpointErrorText(problem.endpointError);
    return line::lineFailureText(problem.failure, problem.detail);
}

sensor::PollPlan planOf(const LineConfig& line) {
    sensor::PollPlan plan;
    plan.interval = line.interval;
    for (const StationConfig& station : line.stations)
        plan.stations.append(station.station);
    plan.backoff = true;
    plan.retriesBehind = true;
    plan.onSharedBeat = true;
    plan.offsetsEvery = OffsetsEvery;
    return plan;
}

} // namespace

LinePoller::LinePoller(const LineConfig& line, const QString& configDir, StationBoard& board,
                       QObject* parent)
    : QObject(parent), line_(line), configDir_(configDir), feed_(board.feed()),
      rounds_(
          planOf(line), [this] { return makeLink(); }, this),
      forwards_(line.name,
                line.serve ? line.serve->forwardsPerRound : ServeConfig{}.forwardsPerRound, this) {
    makeLabels();
    // A child of this object, so it is deleted with the poller and moves to another thread along
    // with it.
    new LineOverrun(line_, rounds_, this);
    connect(&rounds_, &sensor::RoundPoller::polled, this, &LinePoller::onPolled);
    connect(&rounds_, &sensor::RoundPoller::offsetsRead, this,
            [this](int station, const sensor::Offsets& offsets) {
                feed_.post([line = line_.name, station, offsets](StationBoard& board) {
                    board.recordOffsets(line, station, offsets);
                });
            });
    connect(&rounds_, &sensor::RoundPoller::roundStarted, &forwards_, &LineForwards::roundStarted);
    connect(&rounds_, &sensor::RoundPoller::opened, this, &LinePoller::onOpened);
    connect(&rounds_, &sensor::RoundPoller::openFailed, this, &LinePoller::onOpenFailed);
    connect(&rounds_, &sensor::RoundPoller::lost, this, &LinePoller::onLost);
    // A round cut short by the line's loss ends after the line went down: it is no load figure.
    connect(&rounds_, &sensor::RoundPoller::roundEnded, this,
            [this](std::chrono::nanoseconds duration) {
                if (!down_)
                    postLineState(duration);
            });
}

void LinePoller::start() {
    rounds_.start();
}

// silent_ and down_ stay as they are, so a station that was silent before still gets its "answers
// again" line, under the new label.
void LinePoller::relabel(const LineConfig& line) {
    line_ = line;
    makeLabels();
}

void LinePoller::forward(const protocol::Request& request, std::optional<int> retries,
                         LineForwards::Done done) {
    // In a single-register write the function code is followed by two bytes of register and two of
    // value, high byte first: 06 00 10 00 05 gives reg 0x10, and pdu[4] is 5, the low byte of the
    // value. reg counts only when write is true, but it is computed for every request, so the PDU
    // must hold at least three bytes.
    const bool write = request.function() == protocol::WriteSingleRegister;
    const int reg = (request.pdu[1] << 8) | request.pdu[2];
    forwards_.forward(request, retries,
                      [this, request, write, reg, done](const modbus::Outcome& outcome) {
                          // Looked up when the outcome arrives, not when the request is sent, so
                          // it goes by the addresses the rounds use at that moment. A write to an
                          // address outside the rounds changes nothing here.
                          const std::optional<int> station = rounds_.stationAt(request.station);
                          if (write && station && outcome.status == modbus::Status::Ok) {
                              if (reg == protocol::AddressRegister)
                                  rounds_.readdress(*station, request.pdu[4]);
                              else
                                  rounds_.readOffsetsSoon(*station);
                          }
                          // Last, so that the rounds already know the new address when the
                          // requester hears of the success.
                          done(outcome);
                      });
}

void LinePoller::makeLabels() {
    labels_.clear();
    for (const StationConfig& station : line_.stations)
        labels_.insert(station.station, monitor::stationLabel(station));
}

// link_ owns the line and the queue, while the rounds get bare pointers to them. It is declared
// before rounds_ and forwards_ and is therefore destroyed after both.
sensor::PollLink LinePoller::makeLink() {
    // The ports/comN entry a COM name stands for is read again until it names an endpoint.
    link_ = modbus::openLine(line_.endpoint, {line_.baud, line_.timeout, line_.retries, {}},
                             configDir_, modbus::Opening::InBackground, line_.rs485);
    // Without an endpoint there is no queue to attach; until the first one is attached, forwarded
    // requests end with PortLost.
    if (link_.queue)
        forwards_.attach(*link_.queue);
    return {link_.line.get(), link_.queue.get(), link_.endpointError};
}

void LinePoller::onPolled(const sensor::StationPoll& poll) {
    const QString& label = labels_[poll.station];
    if (poll.reading) {
        // remove() is true only for a station that was in the set, so a station that answers
        // steadily logs nothing.
        if (silent_.remove(poll.station))
            logLine(QStringLiteral("line %1: station %2 answers again").arg(line_.name, label));
        feed_.post([line = line_.name, station = poll.station, reading = *poll.reading](
                       StationBoard& board) { board.recordReading(line, station, reading); });
        return;
    }
    // A disconnection is the line's trouble and not the station's, so it is not logged here,
    // though the board still records it. Three time-outs in a row give one log line and three
    // recorded failures.
    if (poll.result != PollResult::Disconnected && !silent_.contains(poll.station)) {
        silent_.insert(poll.station);
        logLine(QStringLiteral("line %1: station %2 does not answer (%3)")
                    .arg(line_.name, label, pollResultName(poll.result)));
    }
    feed_.post([line = line_.name, station = poll.station, result = poll.result, when = poll.taken](
                   StationBoard& board) { board.recordFailure(line, station, result, when); });
}

// down_ starts false, so a first opening that succeeds at once logs nothing and posts only a line
// state without a round.
void LinePoller::onOpened() {
    lastOpenProblem_.clear();
    if (std::exchange(down_, false)) {
        logLine(QStringLiteral("line %1: %2 is open; polling").arg(line_.name, where()));
        postLineDown(false);
    }
    postLineState(std::nullopt);
}

void LinePoller::onOpenFailed(const sensor::OpenProblem& problem) {
    if (!std::exchange(down_, true))
        postLineDown(true);
    // Said once, not at every try.
    const QString text = openProblemText(problem);
    // The same reason at ten tries in a row is logged once; a different reason is logged again.
    // onOpened() clears the text, so a later outage with the old reason is told anew.
    if (text != lastOpenProblem_)
        logLine(
            QStringLiteral("line %1: cannot open %2: %3; trying again %4")
                .arg(line_.name, where(), text, retryPace(link_.line && link_.line->networked())));
    lastOpenProblem_ = text;
}

// With down_ set here, the failed reopenings that follow do not post again, and the board is given
// only the time of the loss.
void LinePoller::onLost() {
    down_ = true;
    postLineDown(true);
    if (link_.line->networked())
        logLine(QStringLiteral("line %1: the connection to %2 dropped; connecting again %3")
                    .arg(line_.name, where(), retryPace(true)));
    else
        logLine(QStringLiteral("line %1: %2 went away; reopening it every second")
                    .arg(line_.name, where()));
}

// The time is taken now, not when the board gets to the closure.
void LinePoller::postLineDown(bool down) {
    feed_.post([line = line_.name, down, when = QDateTime::currentDateTimeUtc()](
                   StationBoard& board) { board.setLineDown(line, down, when); });
}

void LinePoller::postLineState(std::optional<std::chrono::nanoseconds> lastRound) {
    feed_.post([line = line_.name, lastRound](StationBoard& board) {
        board.recordLineState(line, lastRound);
    });
}

QString LinePoller::where() const {
    if (!link_.line)
        return line_.endpoint;
    const line::Endpoint& endpoint = link_.line->endpoint();
    const QString reached = endpoint.networked() ? line::endpointUrl(endpoint) : endpoint.device;
    return reached == line_.endpoint ? reached
                                     : QStringLiteral("%1 (%2)").arg(line_.endpoint, reached);
}

} // namespace tlx::monitor
