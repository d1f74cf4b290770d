#include "modbus/rtu_master.h"

#include "modbus/line_timing.h"
#include "modbus/reply_match.h"
#include "protocol/protocol.h"

#include <algorithm>

namespace tlx::modbus {
namespace {

// Stray bytes past this are noise, never part of a reply.
constexpr qsizetype ReceiveLimit = 512;

// A write changes the sensor: once sent, its acknowledgement is worth waiting for.
bool isWrite(const protocol::Request& request) {
    return request.function() == protocol::WriteSingleRegister;
}

} // namespace

bool worthRetrying(Status status) {
    return status == Status::NoAnswer || status == Status::BadCrc;
}

RtuMaster::RtuMaster(line::Line& line, const MasterSettings& settings, QObject* parent)
    : QObject(parent), line_(line), settings_(settings) {
    for (QTimer* timer : {&gapTimer_, &responseTimer_, &silenceTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&gapTimer_, &QTimer::timeout, this, &RtuMaster::send);
    connect(&responseTimer_, &QTimer::timeout, this, &RtuMaster::onResponseTimer);
    connect(&silenceTimer_, &QTimer::timeout, this, [this] { judge(true); });
    connect(&line_, &line::Line::readyRead, this, &RtuMaster::onReadyRead);
    connect(&line_, &line::Line::lost, this, &RtuMaster::onLineLost);
}

bool RtuMaster::submit(const protocol::Request& request, std::optional<int> retries) {
    if (busy() || !line_.isOpen())
        return false;
    // Sealed once for every attempt, and kept while the same request comes again (log reads one
    // station over and over).
    if (frame_.isEmpty() || request.body() != request_.body())
        frame_ = protocol::toBytes(protocol::sealFrame(request.body()));
    request_ = request;
    attempt_ = 0;
    retries_ = retries.value_or(settings_.retries);
    if (interrupted_) {
        // Still asynchronous, as every other ending.
        state_ = State::Quieting;
        gapTimer_.start(0);
        return true;
    }
    startAttempt();
    return true;
}

void RtuMaster::interrupt() {
    interrupted_ = true;
    if (state_ == State::Quieting || (state_ == State::Waiting && !isWrite(request_)))
        finish(Status::Interrupted);
}

std::chrono::milliseconds RtuMaster::responseTimeout(const protocol::Request& request) const {
    return modbus::responseTimeout(line_.timing(), protocol::RequestLength, request.reply.length,
                                   settings_.timeout);
}

std::chrono::microseconds RtuMaster::pause() const {
    if (settings_.pause)
        return *settings_.pause;
    return line_.timing().gap;
}

std::chrono::microseconds RtuMaster::longestAttempt(const protocol::Request& request) const {
    const auto now = Clock::now();
    const auto timeout = responseTimeout(request);
    const auto hold = line_.dropsLateReplies() ? std::chrono::milliseconds(0) : timeout;
    return std::chrono::ceil<std::chrono::microseconds>(std::max(lineBusyUntil_ + pause(), now) -
                                                        now) +
           timeout + hold;
}

void RtuMaster::startAttempt() {
    ++attempt_;
    received_.clear();
    state_ = State::Quieting;
    const auto now = Clock::now();
    const auto readyAt = lineBusyUntil_ + pause();
    timeout_ = responseTimeout(request_);
    quietLimit_ = std::max(readyAt, now) + timeout_;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(readyAt - now);
    if (wait.count() <= 0) {
        send();
        return;
    }
    gapTimer_.start(wait);
}

void RtuMaster::send() {
    if (state_ != State::Quieting)
        return;
    if (interrupted_) {
        finish(Status::Interrupted);
        return;
    }
    if (!line_.isOpen()) {
        finish(Status::PortLost);
        return;
    }
    // Whatever arrived during the gap belongs to no request of ours.
    line_.dropInput();
    state_ = State::Waiting;
    ++counters_.attempts;
    const auto now = Clock::now();
    // The request keeps a serial line busy for its wire time; a reply heard earlier ends that.
    lineBusyUntil_ = now + line_.timing().character * frame_.size();
    deadline_ = now + timeout_;
    armResponseTimer(now);
    if (!line_.write(frame_))
        finish(Status::PortLost);
}

void RtuMaster::armResponseTimer(Clock::time_point now) {
    // The timer of the exchange before, submitted from its finished(), serves while it is due no
    // later than this deadline: when it fires early it is started again for what is left. Back to
    // back exchanges then start it once a time-out, not once each.
    if (responseTimer_.isActive() && responseDue_ <= deadline_)
        return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now);
    responseTimer_.start(wait);
    responseDue_ = now + wait;
}

void RtuMaster::onResponseTimer() {
    if (state_ != State::Waiting)
        return;
    const auto now = Clock::now();
    if (now < deadline_) {
        armResponseTimer(now);
        return;
    }
    judge(true);
}

void RtuMaster::onReadyRead() {
    const QByteArray bytes = line_.readAll();
    if (bytes.isEmpty())
        return;
    lineBusyUntil_ = Clock::now();
    if (state_ == State::Quieting) {
        // Noise while the line should be quiet: the gap starts again after it, but a line that
        // never falls silent holds the request back no longer than a response time-out.
        const auto gap = std::chrono::ceil<std::chrono::milliseconds>(pause());
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(quietLimit_ - Clock::now());
        gapTimer_.start(std::clamp(left, std::chrono::milliseconds(0), gap));
        return;
    }
    if (state_ != State::Waiting)
        return;
    received_ += bytes;
    if (received_.size() > ReceiveLimit)
        received_.remove(0, received_.size() - ReceiveLimit);
    judge(false);
}

void RtuMaster::judge(bool lineSilent) {
    if (state_ != State::Waiting)
        return;
    const ReplyMatch match = matchReply(request_, received_);
    // What is read after the deadline came too late, however whole: it may be the answer to an
    // earlier request.
    const bool late = Clock::now() >= deadline_;
    switch (match.kind) {
    case ReplyKind::Reply:
        if (late)
            failAttempt(Status::NoAnswer);
        else
            finish(Status::Ok, match.frame);
        return;
    case ReplyKind::Exception:
        if (late)
            failAttempt(Status::NoAnswer);
        else
            finish(Status::Exception, match.frame, match.exceptionCode);
        return;
    case ReplyKind::Incomplete:
        if (late)
            failAttempt(Status::NoAnswer);
        return;
    case ReplyKind::BadCrc:
    case ReplyKind::Foreign:
        // More bytes may still complete a reply behind noise; judge once the line falls silent.
        if (!lineSilent && !late) {
            silenceTimer_.start(
                std::chrono::ceil<std::chrono::milliseconds>(line_.timing().silence));
            return;
        }
        failAttempt(match.kind == ReplyKind::BadCrc ? Status::BadCrc : Status::BadReply);
        return;
    }
}

void RtuMaster::failAttempt(Status status) {
    silenceTimer_.stop();
    if (status == Status::NoAnswer) {
        ++counters_.timeouts;
        // A reply may still be on its way: an RTU line is held as long again, so that it is
        // dropped rather than taken for the next request's. Modbus TCP drops it by its id.
        if (!line_.dropsLateReplies())
            lineBusyUntil_ = Clock::now() + timeout_;
    } else if (status == Status::BadCrc) {
        ++counters_.crcErrors;
    }
    if (worthRetrying(status) && attempt_ <= retries_ && !interrupted_) {
        startAttempt();
        return;
    }
    finish(status);
}

void RtuMaster::finish(Status status, const QByteArray& reply, quint8 exceptionCode) {
    gapTimer_.stop();
    silenceTimer_.stop();
    state_ = State::Idle;
    line_.settle();
    emit finished(Outcome{status, reply, exceptionCode, attempt_});
    // A request submitted from finished() takes the response timer over; an idle line stops it.
    if (state_ == State::Idle)
        responseTimer_.stop();
}

void RtuMaster::onLineLost() {
    if (busy())
        finish(Status::PortLost);
    emit portLost();
}

} // namespace tlx::modbus
