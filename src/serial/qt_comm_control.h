#pragma once

#include "serial/comm_control.h"

#include <QList>
#include <QObject>
#include <QSerialPort>

namespace tlx {

// The port over QSerialPort.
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
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void deliverEvents();
    bool receiveDue() const;
    void closeQuietly();
    QString describeOpenFailure(const QString& path) const;

    QString settingsDir_;
    QSerialPort port_;
    qint16 number_ = 1;
    QString settings_ = QStringLiteral("9600,N,8,1");
    qint16 rThreshold_ = 0;
    qint16 commEvent_ = CommEvNone;
    QString openFailure_;

    // Line events wait here until no OnComm handler is running.
    QList<qint16> lineEvents_;
    // Whether the running handler took bytes or more came: only then is it raised again.
    bool tookBytes_ = false;
    bool arrivedDuringEvent_ = false;
    bool delivering_ = false;
    // Errors while opening or closing belong to that call, not to the line.
    bool quiet_ = false;
};

} // namespace tlx
