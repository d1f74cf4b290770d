/*
 * Sends window requests as sealed frames and shows the decoded replies. A request leaves its
 * expected length and command type in pending_, which OnComm() later uses to decode what arrives,
 * so a newer request replaces the context of an earlier one.
 */
#include "exchange/exchange.h"

#include "comm_control/comm_control.h"

#include <limits>

namespace tlx {

Exchange::Exchange(CommControl& port, ExchangeView& view, MessageBoxes& boxes)
    : port_(port), view_(view), boxes_(boxes) {}

void Exchange::SendRequest(const WindowRequest& request) {
    if (request.mode == SendMode::Guarded)
        sendGuarded(request);
    else
        sendDirect(request);
}

// Old input is dropped and the receive event turned off with a threshold of 0; the senders set the
// new threshold afterwards.
void Exchange::applyReceiveSettings() {
    port_.setInBufferCount(0);
    port_.setInputLen(0);
    port_.setInputMode(1);
    port_.setRThreshold(0);
}

void Exchange::regainLostPort() {
    if (port_.regainLost())
        CommOK = true;
}

// A closed port shows a message box and returns before pending_ is touched.
void Exchange::sendGuarded(const WindowRequest& request) {
    sendText_.clear();
    view_.setStateText({});
    regainLostPort();
    if (!port_.PortOpen()) {
        boxes_.show({ClosedPortMessage, {}, MessageBoxSpec::Icon::None, port_.openFailure()});
        view_.bringToFront(Indicator::NotConnected);
        CommOK = false;
        return;
    }
    view_.bringToFront(Indicator::Yellow);
    applyReceiveSettings();
    const protocol::Frame frame = protocol::sealFrame(request.body);
    pending_.RecLen = request.recLen;
    // Without a value in the request, the previous StartReadId stays; ParaIndex works the same
    // way.
    if (request.startReadId)
        pending_.StartReadId = *request.startReadId;
    port_.setRThreshold(pending_.RecLen);
    pending_.CmdType = request.cmdType;
    port_.Output(protocol::toBytes(frame));
    sendText_ = protocol::sentFrameText(frame);
    view_.setCommandText(sendText_);
    if (request.paraIndex)
        pending_.ParaIndex = *request.paraIndex;
}

// Unlike the guarded path, this updates pending_ and the command text even when the port is
// closed, and shows no box.
void Exchange::sendDirect(const WindowRequest& request) {
    pending_.CmdType = request.cmdType;
    sendText_.clear();
    view_.setStateText({});
    applyReceiveSettings();
    const protocol::Frame frame = protocol::sealFrame(request.body);
    pending_.RecLen = request.recLen;
    sendText_ = protocol::sentFrameText(frame);
    port_.setRThreshold(pending_.RecLen);
    view_.setCommandText(sendText_);
    if (!port_.PortOpen()) {
        view_.bringToFront(Indicator::NotConnected);
        return;
    }
    view_.bringToFront(Indicator::Connected);
    if (request.paraIndex)
        pending_.ParaIndex = *request.paraIndex;
    port_.Output(protocol::toBytes(frame));
}

void Exchange::setRecCount(qint32 count) {
    recCount_ = count;
    view_.setErrCounterText(QString::number(recCount_));
}

void Exchange::OnComm() {
    // Counts line errors as well as receives, and stops at the maximum instead of overflowing.
    if (recCount_ < std::numeric_limits<qint32>::max())
        ++recCount_;
    view_.setErrCounterText(QString::number(recCount_));
    if (port_.CommEvent() != CommEvReceive)
        return;
    const QByteArray reply = port_.Input();
    port_.setInBufferCount(0);
    view_.setStateText(protocol::receivedFrameText(reply));
    view_.applyWrites(decodeReply(reply, pending_, view_.decimalPoint()));
    view_.bringToFront(Indicator::Connected);
}

} // namespace tlx
