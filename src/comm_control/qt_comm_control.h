#pragma once

#include "comm_control/comm_control.h"
#include "line/line.h"

#include <QList>
#include <QObject>

#include <memory>

namespace tlx {

// The port over a line: a serial device, or the URL a ports/comN file names (rtuovertcp:// or
// tcp://, where the line converts between RTU frames and MBAP, so that the window sends and
// shows RTU frames on every transport). A connection is made in the background: the port counts
// as open once it is made.
class QtCommControl : public QObject, public CommControl {
    Q_OBJECT
public:
    explicit QtCommControl(QString settingsDir, QObject* parent = nullptr);
    ~QtCommControl() override;

    void setCommPort(qint16 number) override;
    qint16 CommPort() const override;
    void setSettings(const QString& settings) override;
    QString Settings() const override;
    bool PortOpen() const override;
    bool setPortOpen(bool open) override;
    QString openFailure() const override;
    bool regainLost() override;
    void setInputMode(int mode) override;
    void setInputLen(int length) override;
    void setInBufferCount(int count) override;
    void setOutBufferCount(int count) override;
    void setSThreshold(int count) override;
    void setRThreshold(qint16 count) override;
    qint16 RThreshold() const override;
    bool Output(const QByteArray& bytes) override;
    QByteArray Input() override;
    qint16 CommEvent() const override;

    QString devicePath() const;

private:
    void onReadyRead();
    void onLost();
    void onLineError();
    void onConnected();
    void onConnectFailed();
    void raiseLater(qint16 event);
    void deliverEvents();
    bool receiveDue();
    void closeLine();
    QString describeOpenFailure() const;

    QString settingsDir_;
    std::unique_ptr<line::Line> line_;
    QString lineName_; // the device path or the URL, for messages
    qint16 number_ = 1;
    QString settings_ = QStringLiteral("9600,N,8,1");
    qint16 rThreshold_ = 0;
    qint16 commEvent_ = CommEvNone;
    QString openFailure_;
    // The device went away by itself; cleared by a port choice or once it is open again.
    bool lost_ = false;
    QString lostText_;

    // Line events wait here until no OnComm handler is running.
    QList<qint16> lineEvents_;
    // Whether the running handler took bytes or more came: only then is it raised again.
    bool tookBytes_ = false;
    bool arrivedDuringEvent_ = false;
    bool delivering_ = false;
};

} // namespace tlx
