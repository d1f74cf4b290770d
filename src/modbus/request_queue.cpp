#include "modbus/request_queue.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tlx::modbus {

RequestQueue::RequestQueue(RtuMaster& master, QObject* parent) : QObject(parent), master_(master) {
    connect(&master_, &RtuMaster::finished, this, &RequestQueue::onFinished);
}

bool RequestQueue::enqueue(Submitter& submitter, const protocol::Request& request,
                           std::optional<int> retries) {
    if (!onWire_ && !dispatching_ && !master_.busy() && next_.empty() && inOrder_.empty()) {
        // Taken as on the wire first: the engine may end it at once (the line failed as it was
        // written), and its outcome then reaches the submitter like any other.
        onWire_ = true;
        running_ = &submitter;
        if (master_.submit(request, retries))
            return true;
        onWire_ = false;
        running_ = nullptr;
        return false;
    }
    auto& waiting = submitter.turn() == Submitter::Turn::Next ? next_ : inOrder_;
    waiting.push_back({&submitter, request, retries});
    return true;
}

void RequestQueue::withdraw(const Submitter& submitter) {
    for (auto* waiting : {&next_, &inOrder_})
        waiting->erase(std::remove_if(waiting->begin(), waiting->end(),
                                      [&](const Entry& entry) {
                                          return !entry.submitter || entry.submitter == &submitter;
                                      }),
                       waiting->end());
    if (running_ == &submitter)
        running_ = nullptr;
}

void RequestQueue::dispatch() {
    if (dispatching_)
        return;
    dispatching_ = true;
    while (!onWire_ && !master_.busy() && (!next_.empty() || !inOrder_.empty())) {
        auto& waiting = next_.empty() ? inOrder_ : next_;
        Entry entry = std::move(waiting.front());
        waiting.pop_front();
        if (!entry.submitter)
            continue;
        onWire_ = true;
        running_ = entry.submitter;
        // Ended at once, the next waiting one goes.
        if (master_.submit(entry.request, entry.retries))
            continue;
        onWire_ = false;
        running_ = nullptr;
        // The line is closed: no waiting request can go out. Each learns so once, after the
        // queue is empty, so that a submitter that asks again is refused rather than queued.
        std::vector<QPointer<Submitter>> refused{entry.submitter};
        for (auto* rest : {&next_, &inOrder_}) {
            for (Entry& other : *rest)
                refused.push_back(other.submitter);
            rest->clear();
        }
        dispatching_ = false;
        for (const QPointer<Submitter>& submitter : refused)
            if (submitter)
                emit submitter->finished(Outcome{Status::PortLost, {}, 0, 0});
        return;
    }
    dispatching_ = false;
}

void RequestQueue::onFinished(const Outcome& outcome) {
    if (std::exchange(onWire_, false)) {
        // The submitter hears first, so that what it asks next waits behind the next turns.
        if (const QPointer<Submitter> submitter = std::exchange(running_, nullptr))
            emit submitter->finished(outcome);
    }
    dispatch();
}

Submitter::Submitter(RequestQueue& queue, Turn turn, QObject* parent)
    : QObject(parent), queue_(&queue), turn_(turn) {}

Submitter::~Submitter() {
    if (queue_)
        queue_->withdraw(*this);
}

bool Submitter::submit(const protocol::Request& request, std::optional<int> retries) {
    return queue_ && queue_->enqueue(*this, request, retries);
}

} // namespace tlx::modbus
