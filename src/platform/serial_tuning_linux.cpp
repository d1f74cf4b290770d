#include "platform/serial_tuning.h"

#include "platform/port_details.h"

#include <cerrno>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace tlx::platform {
namespace {

// What a driver without the request answers: the tty layer's "no such ioctl", or a driver's
// refusal of the whole structure.
bool unknownRequest(int error) {
    return error == ENOTTY || error == EINVAL || error == EOPNOTSUPP;
}

TuningAnswer answerFor(int error) {
    return unknownRequest(error) ? TuningAnswer::Unsupported : TuningAnswer::Failed;
}

QString systemWords(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The adapter's latency timer in ms, where its driver shows one (USB serial adapters).
std::optional<int> latencyTimer(int fd) {
    const auto timer = adapterLatencyTimer(QStringLiteral("/proc/self/fd/%1").arg(fd));
    return timer ? std::optional<int>(timer->milliseconds) : std::nullopt;
}

} // namespace

LowLatencyAnswer requestLowLatency(qintptr handle) {
    const int fd = static_cast<int>(handle);
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        const int error = errno;
        return {answerFor(error), systemWords(error), latencyTimer(fd)};
    }
    if ((serial.flags & ASYNC_LOW_LATENCY) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        if (::ioctl(fd, TIOCSSERIAL, &serial) != 0) {
            const int error = errno;
            return {answerFor(error), systemWords(error), latencyTimer(fd)};
        }
        if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY) == 0)
            return {TuningAnswer::Failed, QStringLiteral("the driver did not keep it"),
                    latencyTimer(fd)};
    }
    return {TuningAnswer::Done, {}, latencyTimer(fd)};
}

Rs485Answer enableRs485(qintptr handle, const Rs485& settings) {
    const int fd = static_cast<int>(handle);
    serial_rs485 mode{};
    // The driver's own flags first (termination, receiving while sending) stay as they are.
    if (::ioctl(fd, TIOCGRS485, &mode) != 0) {
        const int error = errno;
        return {answerFor(error), systemWords(error)};
    }
    mode.flags |= SER_RS485_ENABLED;
    mode.flags &= ~static_cast<__u32>(SER_RS485_RTS_ON_SEND | SER_RS485_RTS_AFTER_SEND);
    mode.flags |= settings.rtsOnSend ? SER_RS485_RTS_ON_SEND : SER_RS485_RTS_AFTER_SEND;
    mode.delay_rts_before_send = static_cast<__u32>(settings.delayBefore.count());
    mode.delay_rts_after_send = static_cast<__u32>(settings.delayAfter.count());
    if (::ioctl(fd, TIOCSRS485, &mode) != 0) {
        const int error = errno;
        return {answerFor(error), systemWords(error)};
    }
    serial_rs485 kept{};
    if (::ioctl(fd, TIOCGRS485, &kept) != 0 || (kept.flags & SER_RS485_ENABLED) == 0)
        return {TuningAnswer::Unsupported, QStringLiteral("the driver did not keep the mode")};
    const bool rtsKept = settings.rtsOnSend ? (kept.flags & SER_RS485_RTS_ON_SEND) != 0
                                            : (kept.flags & SER_RS485_RTS_AFTER_SEND) != 0;
    if (!rtsKept)
        return {TuningAnswer::Failed, QStringLiteral("the driver cannot set RTS that way")};
    return {TuningAnswer::Done, {}};
}

Rs485Answer rs485Support(qintptr handle) {
    const int fd = static_cast<int>(handle);
    serial_rs485 mode{};
    // Every port of the serial core answers the read; only a driver with the mode takes a write,
    // here of what it holds already.
    if (::ioctl(fd, TIOCGRS485, &mode) != 0 || ::ioctl(fd, TIOCSRS485, &mode) != 0) {
        const int error = errno;
        return {answerFor(error), systemWords(error)};
    }
    return {TuningAnswer::Done, {}};
}

} // namespace tlx::platform
