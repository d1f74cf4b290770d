#pragma once

#include "line/device.h"
#include "platform/serial_port.h"

#include <memory>

namespace tlx::line {

// A serial device at the settings' baud rate, 8N1: the system's port (platform/serial_port.h),
// written straight to the driver when nothing waits in the port's own buffer.
class SerialDevice final : public Device {
    Q_OBJECT
public:
    SerialDevice(QString path, const LineSettings& settings, QObject* parent = nullptr);
    ~SerialDevice() override;

    bool open() override;
    void close() override;
    State state() const override;
    bool write(const QByteArray& bytes) override;
    QByteArray takeArrived() override;
    void dropInput() override;
    void dropOutput() override;
    void setBaud(int baud) override;
    WireTiming timing() const override { return serialTiming(baud_); }
    QString errorString() const override;

private:
    void onError(platform::SerialPort::SerialPortError error);

    QString path_;
    int baud_;
    bool exclusive_;
    std::unique_ptr<platform::SerialPort> port_;
};

} // namespace tlx::line
