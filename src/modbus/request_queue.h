#pragma once

#include "modbus/rtu_master.h"
#include "protocol/request_builder.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <optional>

namespace tlx::modbus {

class Submitter;

// The turns of a line that more than one submitter asks through: the monitor's round, a
// request forwarded from a client, a command. Each request waits its turn and the engine runs
// them one at a time; a submitter given the next turn goes ahead of every other waiting request
// (in the order they came), so it waits at most the exchange already on the wire.
class RequestQueue : public QObject {
    Q_OBJECT
public:
    explicit RequestQueue(RtuMaster& master, QObject* parent = nullptr);

    RtuMaster& master() { return master_; }
    // Requests handed in and not yet on the wire.
    int waiting() const { return static_cast<int>(next_.size() + inOrder_.size()); }

private:
    friend class Submitter;
    struct Entry {
        QPointer<Submitter> submitter;
        protocol::Request request;
        std::optional<int> retries;
    };

    bool enqueue(Submitter& submitter, const protocol::Request& request,
                 std::optional<int> retries);
    void withdraw(const Submitter& submitter);
    void dispatch();
    void onFinished(const Outcome& outcome);

    RtuMaster& master_;
    std::deque<Entry> next_;
    std::deque<Entry> inOrder_;
    // The submitter whose request is on the wire; null once it is gone.
    QPointer<Submitter> running_;
    bool onWire_ = false; // a request of the queue's is with the engine
    bool dispatching_ = false;
};

// One submitter's requests on a line; its outcomes reach it alone, in the order it submitted.
class Submitter : public QObject {
    Q_OBJECT
public:
    enum class Turn {
        InOrder, // behind every request already waiting
        Next,    // ahead of InOrder requests: between the exchange on the wire and the next
    };

    Submitter(RequestQueue& queue, Turn turn = Turn::InOrder, QObject* parent = nullptr);
    // Its waiting requests are withdrawn; the outcome of one on the wire is dropped.
    ~Submitter() override;

    // Queues a transaction; false when the line is closed. finished() follows otherwise.
    // retries, when given, stands for the engine's retries in this transaction only.
    bool submit(const protocol::Request& request, std::optional<int> retries = std::nullopt);
    Turn turn() const { return turn_; }

signals:
    void finished(const tlx::modbus::Outcome& outcome);

private:
    friend class RequestQueue;
    QPointer<RequestQueue> queue_;
    Turn turn_;
};

} // namespace tlx::modbus
