#include "platform/port_descriptor.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tlx::platform {

std::optional<qsizetype> writeAtOnce(qintptr handle, QByteArrayView bytes) {
    const ssize_t n =
        ::write(static_cast<int>(handle), bytes.data(), static_cast<size_t>(bytes.size()));
    if (n >= 0)
        return n;
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    return std::nullopt;
}

std::optional<int> bytesWaiting(qintptr handle) {
    int waiting = 0;
    if (::ioctl(static_cast<int>(handle), FIONREAD, &waiting) != 0)
        return std::nullopt;
    return waiting;
}

bool lineStillThere(qintptr handle) {
    pollfd line{static_cast<int>(handle), POLLIN, 0};
    return ::poll(&line, 1, 0) >= 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

} // namespace tlx::platform
