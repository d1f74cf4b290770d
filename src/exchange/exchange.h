#pragma once

#include "exchange/message_boxes.h"
#include "exchange/pending_state.h"
#include "exchange/reply_decoder.h"
#include "exchange/request_catalogue.h"
#include "protocol/frame.h"

#include <QString>

#include <vector>

namespace tlx {

class CommControl;

enum class Indicator { NotConnected, Yellow, Connected };

// What the exchange shows in the window.
class ExchangeView {
public:
    virtual ~ExchangeView() = default;
    virtual void setStateText(const QString& text) = 0;   // txtState
    virtual void setCommandText(const QString& text) = 0; // txtCommand
    virtual void bringToFront(Indicator indicator) = 0;
    virtual void setErrCounterText(const QString& text) = 0; // lblErrCounter
    virtual void applyWrites(const std::vector<BoxWrite>& writes) = 0;
    virtual QString decimalPoint() const = 0;
};

// Sends requests and decodes replies; owns the pending state the two share.
class Exchange {
public:
    static inline const QString ClosedPortMessage =
        QStringLiteral("打开串口出错，请确定串口是否已被占用");

    Exchange(CommControl& port, ExchangeView& view, MessageBoxes& boxes);

    void SendRequest(const WindowRequest& request);
    // The port's OnComm event.
    void OnComm();

    // A port whose device went away and came back is usable again, as after a port choice.
    void regainLostPort();

    void setRecCount(qint32 count);
    void clearSendText() { sendText_.clear(); }

    const PendingState& pending() const { return pending_; }
    qint32 RecCount() const { return recCount_; }
    const QString& SendText() const { return sendText_; }

    bool CommOK = false;

private:
    void sendGuarded(const WindowRequest& request);
    void sendDirect(const WindowRequest& request);
    void applyReceiveSettings();

    CommControl& port_;
    ExchangeView& view_;
    MessageBoxes& boxes_;
    PendingState pending_;
    qint32 recCount_ = 0;
    QString sendText_;
};

} // namespace tlx
