#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

// What a serial device's driver can be asked beyond the line's settings, on the open port's own
// handle (QSerialPort::handle(), or the Win32 port's): low latency for a USB adapter and RS-485
// direction control. Where a system has neither, every request answers Unsupported.
namespace tlx::platform {

// How the driver took a request.
enum class TuningAnswer {
    Done,        // asked, and read back as asked where the system tells
    Unsupported, // the device does not know the request (a pseudo-terminal, an adapter without it)
    Failed,      // the device knows it but refused it, or did not keep it: see detail
};

struct LowLatencyAnswer {
    TuningAnswer answer = TuningAnswer::Unsupported;
    QString detail; // the system's words when not Done
    // The adapter's latency timer after the request, where the system shows it.
    std::optional<int> latencyTimerMs;
};

// Asks the driver for low latency: on Linux ASYNC_LOW_LATENCY, which the FTDI driver turns into
// a 1 ms latency timer in place of 16 ms, without root; then reads the timer back
// (adapterLatencyTimer, port_details.h).
LowLatencyAnswer requestLowLatency(qintptr handle);

// RS-485 direction control: the transceiver's driver switched by RTS around each write.
struct Rs485 {
    bool rtsOnSend = true; // RTS high while sending and low after; false: the other way round
    std::chrono::milliseconds delayBefore{0}; // RTS switched this long before the first bit
    std::chrono::milliseconds delayAfter{0};  // and back this long after the last
    bool operator==(const Rs485&) const = default;
};

// The longest delay the systems take (Linux caps both at 100 ms).
constexpr std::chrono::milliseconds LongestRs485Delay{100};

struct Rs485Answer {
    TuningAnswer answer = TuningAnswer::Unsupported;
    QString detail; // the system's words when not Done
};

// Switches the device to RS-485 direction control: on Linux the kernel's RS-485 mode
// (TIOCSRS485), read back; on Windows the driver's RTS toggling, which has no delays and raises
// RTS only while sending. A device without it changes nothing and answers Unsupported.
Rs485Answer enableRs485(qintptr handle, const Rs485& settings);

// Whether the device could do it, changing nothing: Done when it could.
Rs485Answer rs485Support(qintptr handle);

} // namespace tlx::platform
