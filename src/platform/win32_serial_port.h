#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

namespace tlx::platform {

// A COM port through Win32, with the operations of QSerialPort that a line uses. Reads are
// overlapped and end on COMMTIMEOUTS, never on WaitCommEvent: some drivers (wine's on a
// pseudo-terminal among them) never report incoming data as an event. A write returns once the
// driver took the bytes.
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
    bool startRead();
    void onReadDone();
    void fail(SerialPortError error, unsigned long code);

    QString name_;
    int baud_ = 9600;
    std::unique_ptr<Io> io_;
    QByteArray received_;
    SerialPortError error_ = NoError;
};

} // namespace tlx::platform
