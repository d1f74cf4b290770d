#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace tlx {

// CommEvent codes: a receive once RThreshold bytes wait, or an error on the line.
enum CommEventCode : qint16 {
    CommEvNone = 0,
    CommEvReceive = 2,
    CommEvLineError = 1000,
    CommEvDeviceLost = 1001,
};

// The serial port as the tool uses it. Receive settings are accepted while the port is closed.
class CommControl {
public:
    virtual ~CommControl() = default;

    // Port number, 1 for COM1; set only while closed.
    virtual void setCommPort(qint16 number) = 0;
    virtual qint16 CommPort() const = 0;

    // "9600,N,8,1".
    virtual void setSettings(const QString& settings) = 0;
    virtual QString Settings() const = 0;

    virtual bool PortOpen() const = 0;
    // Returns whether the port is then in the state asked for.
    virtual bool setPortOpen(bool open) = 0;
    // Why the last open failed, in words for the operator; empty after a successful open.
    virtual QString openFailure() const = 0;
    // After the device went away by itself (an adapter pulled out), opens it again if it is
    // back: true once it is open again, and then only once. False for a port closed or chosen
    // on purpose, or one still away.
    virtual bool regainLost() { return false; }

    virtual void setInputMode(int mode) = 0;
    virtual void setInputLen(int length) = 0;
    virtual void setInBufferCount(int count) = 0;
    virtual void setOutBufferCount(int count) = 0;
    virtual void setSThreshold(int count) = 0;
    virtual void setRThreshold(qint16 count) = 0;
    virtual qint16 RThreshold() const = 0;

    virtual bool Output(const QByteArray& bytes) = 0;
    virtual QByteArray Input() = 0;
    virtual qint16 CommEvent() const = 0;

    // The OnComm event, delivered on the UI thread one at a time.
    void setOnComm(std::function<void()> handler) { onComm_ = std::move(handler); }

protected:
    void raiseOnComm() {
        if (onComm_)
            onComm_();
    }

private:
    std::function<void()> onComm_;
};

} // namespace tlx
