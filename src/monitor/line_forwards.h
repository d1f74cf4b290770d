#pragma once

#include "modbus/request_queue.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tlx::monitor {

// Requests other masters put on a line the monitor polls (the line's Modbus TCP server): each
// takes the next turn, between the exchange on the wire and the rest of the round, and a round
// lets at most `perRound` of them in, so that its own stations keep their interval. On the
// poller's thread.
class LineForwards : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const modbus::Outcome&)>;

    LineForwards(QString lineName, int perRound, QObject* parent = nullptr);
    // Whatever waits hears that the line is gone: no client is left without an answer.
    ~LineForwards() override;

    // The line's queue, once the line is made; again after it is made anew.
    void attach(modbus::RequestQueue& queue);
    // done runs once, on this thread, with the outcome; PortLost while there is no line.
    void forward(const protocol::Request& request, std::optional<int> retries, Done done);
    // A round of the monitor's own began: it lets perRound requests in again.
    void roundStarted();

private:
    struct Waiting {
        protocol::Request request;
        std::optional<int> retries;
        Done done;
    };

    void sendWhatFits();
    void onFinished(const modbus::Outcome& outcome);

    QString lineName_;
    int perRound_;
    int sentThisRound_ = 0;
    bool saidWaiting_ = false;
    std::unique_ptr<modbus::Submitter> submitter_;
    std::deque<Waiting> waiting_; // not yet handed to the queue
    std::deque<Done> queued_;     // handed to the queue, in order
};

} // namespace tlx::monitor
