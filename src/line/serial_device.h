#pragma once

#include "line/device.h"
#include "platform/serial_port.h"

#include <memory>

namespace tlx::line {

// A serial device at the settings' baud rate, 8N1: the system's port (platform/serial_port.h),
// written straight to the driver when nothing waits in the port's own buffer. At each open its
// driver is asked for low latency and, when the settings say so, for RS-485 direction control
// (platform/serial_tuning.h).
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
    WireTiming timing() const override { return timing_; }
    QString errorString() const override;
    QList<DeviceNote> notes() const override { return notes_; }

private:
    void onError(platform::SerialPort::SerialPortError error);
    // What the driver is asked beyond the settings once the port is open; false when the port
    // cannot do what the settings require.
    bool tune();

    QString path_;
    int baud_;
    WireTiming timing_; // at baud_, asked at every exchange
    bool exclusive_;
    std::optional<Rs485> rs485_;
    bool examine_;
    QList<DeviceNote> notes_;
    std::unique_ptr<platform::SerialPort> port_;
};

} // namespace tlx::line
