/*
 * Lets a limited number of outside requests per round into a line's queue and returns each outcome
 * to its requester. A request stays in waiting_ until the round has room, then its callback moves
 * to queued_. Outcomes are matched to callbacks by order alone, so queued_ must mirror what was
 * submitted.
 */
#include "monitor/line_forwards.h"

#include "monitor/service_log.h"

#include <utility>

namespace tlx::monitor {
namespace {

const modbus::Outcome NoLine{modbus::Status::PortLost, {}, 0, 0};

} // namespace

LineForwards::LineForwards(QString lineName, int perRound, QObject* parent)
    : QObject(parent), lineName_(std::move(lineName)), perRound_(perRound) {}

LineForwards::~LineForwards() {
    submitter_.reset();
    for (const Done& done : std::exchange(queued_, {}))
        done(NoLine);
    for (const Waiting& waiting : std::exchange(waiting_, {}))
        waiting.done(NoLine);
}

void LineForwards::attach(modbus::RequestQueue& queue) {
    // A request handed to the old queue is gone with it.
    submitter_.reset();
    // Emptied before the callbacks run, so one that calls forward() does not change the list being
    // walked. waiting_ is kept for the new queue.
    for (const Done& done : std::exchange(queued_, {}))
        done(NoLine);
    submitter_ = std::make_unique<modbus::Submitter>(queue, modbus::Submitter::Turn::Next);
    connect(submitter_.get(), &modbus::Submitter::finished, this, &LineForwards::onFinished);
    sendWhatFits();
}

void LineForwards::forward(const protocol::Request& request, std::optional<int> retries,
                           Done done) {
    waiting_.push_back({request, retries, std::move(done)});
    sendWhatFits();
}

void LineForwards::roundStarted() {
    sentThisRound_ = 0;
    saidWaiting_ = false;
    sendWhatFits();
}

void LineForwards::sendWhatFits() {
    while (!waiting_.empty() && sentThisRound_ < perRound_) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        // A request that cannot be submitted is answered at once and uses none of the round's
        // share.
        if (!submitter_ || !submitter_->submit(next.request, next.retries)) {
            next.done(NoLine);
            continue;
        }
        ++sentThisRound_;
        queued_.push_back(std::move(next.done));
    }
    // With perRound_ 2, the third request of a round is logged as waiting; a fourth waits silently
    // until roundStarted() clears the flag.
    if (!waiting_.empty() && !std::exchange(saidWaiting_, true))
        logLine(QStringLiteral("line %1: %2 forwarded request(s) this round already; %3 wait for "
                               "the next round")
                    .arg(lineName_)
                    .arg(perRound_)
                    .arg(waiting_.size()));
}

void LineForwards::onFinished(const modbus::Outcome& outcome) {
    if (queued_.empty())
        return;
    const Done done = std::move(queued_.front());
    queued_.pop_front();
    done(outcome);
}

} // namespace tlx::monitor
