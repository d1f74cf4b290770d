/*
 * Polls the stations of a plan over one line, round by round, and reports what happens through
 * signals. A timer tick or a newly opened line starts a round; pickNext() chooses a station,
 * askNext() sends its request, and onFinished() takes the outcome and picks again until no turn is
 * left. One request is out at a time, and turn_, step_ and asked_ describe it. polling_ tells
 * whether the line is usable, inRound_ whether a round runs, and halted_ stops new work. While the
 * line is down, the reopen timer keeps calling tryOpen().
 */
#include "sensor/round_poller.h"

#include "protocol/frame.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"

#include <algorithm>
#include <utility>

namespace tlx::sensor {
namespace {

constexpr std::chrono::seconds ReopenEvery{1};

protocol::Request readingsRequest(int address) {
    return protocol::registerRead(static_cast<quint8>(address), protocol::Temperature,
                                  protocol::ReadingCount);
}

} // namespace

// The offsets' due times start at the clock's epoch, so each station's first good readings are
// followed by an offsets read, if the plan asks for offsets at all.
RoundPoller::RoundPoller(const PollPlan& plan, LinkMaker makeLink, QObject* parent)
    : QObject(parent), plan_(plan), makeLink_(std::move(makeLink)),
      schedule_(plan.stations, plan.interval, plan.backoff),
      offsetsDue_(static_cast<size_t>(plan.stations.size())) {
    roundTimer_.setTimerType(Qt::PreciseTimer);
    roundTimer_.setInterval(plan.interval);
    roundTimer_.setSingleShot(plan.onSharedBeat);
    reopenTimer_.setInterval(ReopenEvery);
    connect(&roundTimer_, &QTimer::timeout, this, [this] {
        // Armed before tick(), because a listener of the round's signals may call halt(); arming
        // afterwards would restart the timer that halt() stopped.
        if (plan_.onSharedBeat)
            armTick();
        tick();
    });
    connect(&reopenTimer_, &QTimer::timeout, this, &RoundPoller::tryOpen);
}

void RoundPoller::start() {
    halted_ = false;
    reopenTimer_.start();
    tryOpen();
}

// Stops the timers but not a request already sent: its outcome is still handled, then askNext()
// sees the flag and ends the round without roundEnded(). The line is left open.
void RoundPoller::halt() {
    halted_ = true;
    roundTimer_.stop();
    reopenTimer_.stop();
}

// Only stations that moved have an entry. After readdress(3, 7) requests go to address 7, while
// results are still reported for station 3.
void RoundPoller::readdress(int station, int address) {
    if (address == station)
        addresses_.remove(station);
    else
        addresses_.insert(station, address);
}

int RoundPoller::addressOf(int station) const {
    return addresses_.value(station, station);
}

std::optional<int> RoundPoller::stationAt(int address) const {
    for (const int station : plan_.stations)
        if (addressOf(station) == address)
            return station;
    return std::nullopt;
}

// Makes the offsets due at once; they are read after the station's next good readings. A station
// outside the plan is ignored.
void RoundPoller::readOffsetsSoon(int station) {
    const auto index = plan_.stations.indexOf(station);
    if (index >= 0)
        offsetsDue_[static_cast<size_t>(index)] = {};
}

void RoundPoller::tryOpen() {
    // An attempt the server has not answered yet is given its connect time-out.
    if (connecting_ || halted_)
        return;
    // The link is made once and its signals connected once; later attempts close and reopen the
    // same line. When no line could be made, the next timer tick calls the maker again.
    if (!link_.line) {
        link_ = makeLink_();
        if (!link_.line) {
            emit openFailed({link_.endpointError, line::LineFailure::None, {}});
            return;
        }
        connect(link_.line, &line::Line::opened, this, &RoundPoller::onOpened);
        connect(link_.line, &line::Line::openFailed, this, &RoundPoller::onOpenFailed);
        submitter_ = std::make_unique<modbus::Submitter>(*link_.queue);
        connect(submitter_.get(), &modbus::Submitter::finished, this, &RoundPoller::onFinished);
        connect(&link_.queue->master(), &modbus::RtuMaster::portLost, this, &RoundPoller::lineLost);
    } else {
        link_.line->close();
        link_.line->open();
    }
    // connecting_ is set only while the answer is pending. An opened or openFailed signal sent
    // during open() itself therefore finds it false and is ignored, and the result is handled
    // once, here.
    if (link_.line->isOpen())
        becameOpen();
    else if (link_.line->state() == line::Line::State::Connecting)
        connecting_ = true; // onOpened() or onOpenFailed() follows
    else
        failedToOpen();
}

void RoundPoller::onOpened() {
    if (std::exchange(connecting_, false))
        becameOpen();
}

void RoundPoller::onOpenFailed() {
    if (std::exchange(connecting_, false))
        failedToOpen();
}

void RoundPoller::failedToOpen() {
    emit openFailed(
        {line::EndpointError::None, link_.line->failure(), link_.line->failureDetail()});
}

void RoundPoller::becameOpen() {
    reopenTimer_.stop();
    polling_ = true;
    schedule_.makeAllDue();
    emit opened();
    // A round starts at once, the first or the one after a loss (not at the next tick: every
    // station is to be heard from soon after the line is back), and the ticks follow from it.
    if (!halted_ && !inRound_) {
        armTick();
        startRound();
    }
}

// On a shared beat, ticks fall on multiples of the interval counted from the clock's epoch, so
// pollers with the same interval tick together. With 1000 ms and the clock at 12345 ms, 655 ms are
// left. Rounding up keeps the timer from being set short of the beat. A zero interval takes the
// plain start, as the remainder would divide by zero.
void RoundPoller::armTick() {
    if (!plan_.onSharedBeat || plan_.interval <= std::chrono::milliseconds::zero()) {
        roundTimer_.start();
        return;
    }
    const auto since = Clock::now().time_since_epoch();
    const auto left = plan_.interval - since % plan_.interval;
    roundTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(left));
}

// Ticks during a round are remembered as one flag: however many pass, a single round follows from
// endRound().
void RoundPoller::tick() {
    if (inRound_)
        tickMissed_ = true;
    else
        startRound();
}

void RoundPoller::startRound() {
    if (halted_)
        return;
    if (!polling_) {
        emit roundMissed();
        return;
    }
    inRound_ = true;
    roundStart_ = Clock::now();
    schedule_.startRound();
    // waiting_ is not cleared: polls that did not fit into the last round carry over into this
    // one.
    liveAsked_ = false;
    waitedAsked_ = false;
    failedInRound_ = false;
    pickNext();
    emit roundStarted();
    askNext();
}

// Sets turn_ to the next poll, or empties it when the round is over. Stations the schedule hands
// out come first; with retriesBehind, those marked as waiting, and retries, queue up in waiting_
// until the live ones are done. The isWaiting() checks keep a station to one open poll.
void RoundPoller::pickNext() {
    step_ = Step::Readings;
    while (!liveAsked_) {
        const auto turn = schedule_.next(Clock::now());
        if (!turn) {
            liveAsked_ = true;
        } else if (turn->waits && plan_.retriesBehind) {
            if (!isWaiting(turn->station))
                waiting_.push_back({*turn, 0, {}});
        } else if (!isWaiting(turn->station)) { // else its poll is still open
            turn_ = turn;
            // Zero also stands for the case where the master does the retrying itself, as
            // askNext() then passes no retry count.
            retriesLeft_ = turn->once || !plan_.retriesBehind ? 0 : link_.queue->master().retries();
            asked_ = {};
            return;
        }
    }
    // A waiting poll goes out if its longest attempt ends within the interval. One that doesn't
    // fit may still go if it is the round's first and nothing has failed in the round, so a slow
    // station isn't put off forever by a short interval.
    if (!waiting_.empty() && (fits(waiting_.front().turn) || (!waitedAsked_ && !failedInRound_))) {
        const Waiting next = waiting_.front();
        waiting_.pop_front();
        waitedAsked_ = true;
        turn_ = next.turn;
        retriesLeft_ = next.retriesLeft;
        asked_ = next.asked;
        return;
    }
    turn_.reset();
}

// With a 1000 ms interval, 700 ms gone and a longest attempt of 400 ms, the poll would end at 1100
// ms and does not fit.
bool RoundPoller::fits(const StationSchedule::Turn& turn) const {
    const auto longest =
        link_.queue->master().longestAttempt(readingsRequest(addressOf(turn.station)));
    return Clock::now() + longest <= roundStart_ + plan_.interval;
}

bool RoundPoller::isWaiting(int station) const {
    return std::any_of(waiting_.begin(), waiting_.end(), [station](const Waiting& waiting) {
        return waiting.turn.station == station;
    });
}

void RoundPoller::askNext() {
    if (halted_) {
        // Halted by a listener of the last result: the round ends here, unannounced.
        inRound_ = false;
        turn_.reset();
        return;
    }
    if (!turn_) {
        endRound();
        return;
    }
    askedAddress_ = addressOf(turn_->station);
    if (step_ == Step::Offsets) {
        submit(
            protocol::registerRead(static_cast<quint8>(askedAddress_), protocol::FirstParameter, 2),
            std::nullopt);
        return;
    }
    // Stamped at the first attempt only; a retry brings its time back from waiting_, so the poll
    // reports when it was first asked.
    if (asked_.isNull())
        asked_ = QDateTime::currentDateTimeUtc();
    // Behind the live stations the retries are the round's to place, one attempt at a time.
    submit(readingsRequest(askedAddress_),
           turn_->once || plan_.retriesBehind ? std::optional<int>(0) : std::nullopt);
}

// A refused request is handled as a lost port within this very call, so the round may be over when
// submit() returns. Callers must do nothing with the turn afterwards.
void RoundPoller::submit(const protocol::Request& request, std::optional<int> retries) {
    if (!submitter_->submit(request, retries))
        onFinished({modbus::Status::PortLost, {}, 0, 0});
}

void RoundPoller::onFinished(const modbus::Outcome& outcome) {
    // Drops an outcome that arrives after lineLost() or a halt has already ended the round.
    if (!inRound_ || !turn_)
        return;
    if (outcome.status == modbus::Status::Interrupted) {
        inRound_ = false;
        emit interrupted();
        return;
    }
    const bool lineGone = outcome.status == modbus::Status::PortLost;
    // Asked at an address the sensor left meanwhile: that says nothing of it; asked again there.
    if (!lineGone && askedAddress_ != addressOf(turn_->station)) {
        asked_ = {};
        askNext();
        return;
    }
    if (step_ == Step::Readings && modbus::worthRetrying(outcome.status)) {
        failedInRound_ = true;
        if (retriesLeft_ > 0) {
            // With 2 retries, the first failure queues the poll with 1 left, the second with 0,
            // and the third is reported.
            waiting_.push_back({*turn_, retriesLeft_ - 1, asked_});
            pickNext();
            askNext();
            return;
        }
    }
    if (step_ == Step::Readings || lineGone)
        takeReadings(outcome);
    else
        takeOffsets(outcome);
    if (lineGone) {
        lineLost();
        return;
    }
    const auto index = static_cast<size_t>(turn_->index);
    // Offsets are read right after good readings of the same station, before another is picked, so
    // a silent station costs no second time-out.
    if (step_ == Step::Readings && outcome.status == modbus::Status::Ok && plan_.offsetsEvery &&
        Clock::now() >= offsetsDue_[index]) {
        step_ = Step::Offsets;
        askNext();
        return;
    }
    pickNext();
    askNext();
}

void RoundPoller::takeReadings(const modbus::Outcome& outcome) {
    const PollResult result = pollResultOf(outcome);
    // A line that went away says nothing about the sensor.
    if (result != PollResult::Disconnected)
        schedule_.record(*turn_, result == PollResult::Ok, Clock::now());
    StationPoll poll{turn_->station, result, std::nullopt, asked_, QDateTime::currentDateTimeUtc()};
    if (result == PollResult::Ok)
        poll.reading = readingFrom(protocol::registerWords(outcome.reply), poll.taken);
    emit polled(poll);
}

void RoundPoller::takeOffsets(const modbus::Outcome& outcome) {
    // A failed offsets read is tried again at the next round; the readings speak for the station.
    if (outcome.status != modbus::Status::Ok)
        return;
    offsetsDue_[static_cast<size_t>(turn_->index)] = Clock::now() + *plan_.offsetsEvery;
    emit offsetsRead(turn_->station, offsetsFrom(protocol::registerWords(outcome.reply),
                                                 QDateTime::currentDateTimeUtc()));
}

void RoundPoller::endRound() {
    inRound_ = false;
    turn_.reset();
    emit roundEnded(Clock::now() - roundStart_);
    // inRound_ is already false here, so the missed tick's round can start; startRound() itself
    // checks whether a listener of roundEnded() halted the poller.
    if (std::exchange(tickMissed_, false))
        startRound();
}

// Reached both from the master's portLost signal and from onFinished(); the polling_ check lets
// only the first through.
void RoundPoller::lineLost() {
    if (!polling_)
        return;
    polling_ = false;
    const bool wasInRound = std::exchange(inRound_, false);
    tickMissed_ = false;
    QList<int> unpolled;
    // Once liveAsked_ is set, only the waiting polls remain unasked; before that, the live
    // stations after the current turn are added too, each station once.
    if (wasInRound && turn_ && !liveAsked_)
        unpolled = schedule_.notAskedAfter(*turn_);
    for (const Waiting& waiting : waiting_)
        if (!unpolled.contains(waiting.turn.station))
            unpolled.append(waiting.turn.station);
    waiting_.clear();
    // The round's state is cleared before the line closes, so an outcome delivered during close()
    // finds no turn and is ignored.
    turn_.reset();
    link_.line->close();
    emit lost(unpolled);
    if (wasInRound)
        emit roundEnded(Clock::now() - roundStart_);
    if (!halted_)
        reopenTimer_.start();
}

} // namespace tlx::sensor
