#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>
#include <QString>
#include <QTimer>

#include <memory>

namespace tlx::platform {

// A COM port through Win32, with the operations of QSerialPort that a line uses. What arrived is
// collected by a timer, every few milliseconds while a reply may be on its way, with reads that
// return at once: drivers differ in how they end a waiting read (wine's on a pseudo-terminal
// never ends one that waits for a first byte, nor reports incoming data as an event), every
// driver ends one that asks only for what is there. A write returns once the driver took the
// bytes.
class Win32SerialPort : public QIODevice {
    Q_OBJECT
public:
    enum SerialPortError {
        NoError,
        DeviceNotFoundError,
        PermissionError,
        OpenError,
        WriteError,
        ReadError,
        ResourceError,
        TimeoutError,
    };
    enum Direction { Input = 1, Output = 2 };

    explicit Win32SerialPort(QObject* parent = nullptr);
    ~Win32SerialPort() override;

    // COMn, or a full device name such as \\.\COM10.
    void setPortName(const QString& name);
    bool setBaudRate(int baud);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // Writes finish before write() returns.
    qint64 bytesToWrite() const override { return 0; }

    qintptr handle() const;
    SerialPortError error() const { return error_; }
    void clearError();
    // Drops what the driver holds in that direction; for input also what was read already.
    bool clear(Direction direction);

signals:
    void errorOccurred(Win32SerialPort::SerialPortError error);

protected:
    qint64 readData(char* data, qint64 size) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    struct Io;

    bool applyBaud();
    // Takes what the driver holds; false when the port failed.
    bool collect();
    void onPoll();
    void fail(SerialPortError error, unsigned long code);

    QString name_;
    int baud_ = 9600;
    std::unique_ptr<Io> io_;
    QByteArray received_;
    QTimer poll_;
    QElapsedTimer sinceActivity_; // since the last write or the last byte read
    SerialPortError error_ = NoError;
};

} // namespace tlx::platform
