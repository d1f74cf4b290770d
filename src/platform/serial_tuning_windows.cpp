/*
 * Switches a COM port's RTS handling through its DCB, the block of line settings that Win32 reads
 * and writes as a whole. Both RS-485 functions therefore read the current block first and change
 * one field, which leaves baud rate and framing as they were. The handle must belong to an open
 * port.
 */
#include "platform/serial_tuning.h"

#include <windows.h>

namespace tlx::platform {
namespace {

// Call it straight after the failed call: another Win32 call may overwrite the thread's last
// error.
QString systemWords() {
    return qt_error_string(static_cast<int>(GetLastError()));
}

HANDLE portHandle(qintptr handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

LowLatencyAnswer requestLowLatency(qintptr) {
    // A USB adapter's latency timer is a setting of its driver (Device Manager, the port's
    // advanced settings), not a request of the program.
    return {TuningAnswer::Unsupported,
            QStringLiteral("on Windows the adapter's driver settings hold its latency timer"),
            std::nullopt};
}

Rs485Answer enableRs485(qintptr handle, const Rs485& settings) {
    // Settings that Windows cannot express are turned down before the port is touched.
    if (settings.delayBefore.count() != 0 || settings.delayAfter.count() != 0)
        return {TuningAnswer::Unsupported,
                QStringLiteral("Windows toggles RTS without delays: leave the delays at 0")};
    if (!settings.rtsOnSend)
        return {TuningAnswer::Unsupported,
                QStringLiteral("Windows raises RTS only while sending: leave RTS high on send")};
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(portHandle(handle), &dcb))
        return {TuningAnswer::Failed, systemWords()};
    dcb.fRtsControl = RTS_CONTROL_TOGGLE;
    if (!SetCommState(portHandle(handle), &dcb))
        return {TuningAnswer::Unsupported, systemWords()};
    return {TuningAnswer::Done, {}};
}

// Finds out by trying: toggling is set for a moment, then the earlier RTS mode is put back. A
// refused write means Unsupported, a failed read Failed.
Rs485Answer rs485Support(qintptr handle) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(portHandle(handle), &dcb))
        return {TuningAnswer::Failed, systemWords()};
    const DWORD before = dcb.fRtsControl;
    dcb.fRtsControl = RTS_CONTROL_TOGGLE;
    if (!SetCommState(portHandle(handle), &dcb))
        return {TuningAnswer::Unsupported, systemWords()};
    dcb.fRtsControl = before;
    SetCommState(portHandle(handle), &dcb);
    return {TuningAnswer::Done, {}};
}

} // namespace tlx::platform
