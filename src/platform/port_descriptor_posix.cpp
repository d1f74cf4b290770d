/*
 * Single system calls on a descriptor that the caller keeps open; both writers pass their result
 * through taken(), so that a busy descriptor and a failed one stay apart.
 */
#include "platform/port_descriptor.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tlx::platform {
namespace {

// A write's result: what went out, 0 when the descriptor would block, nothing when it failed.
std::optional<qsizetype> taken(ssize_t n) {
    if (n >= 0)
        return n;
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    return std::nullopt;
}

} // namespace

// Returns at once only if the descriptor is in non-blocking mode: write() has no flag for it, as
// send() has.
std::optional<qsizetype> writeAtOnce(qintptr handle, QByteArrayView bytes) {
    return taken(
        ::write(static_cast<int>(handle), bytes.data(), static_cast<size_t>(bytes.size())));
}

std::optional<qsizetype> sendAtOnce(qintptr socket, QByteArrayView bytes) {
    return taken(::send(static_cast<int>(socket), bytes.data(), static_cast<size_t>(bytes.size()),
                        MSG_NOSIGNAL | MSG_DONTWAIT));
}

std::optional<int> bytesWaiting(qintptr handle) {
    int waiting = 0;
    if (::ioctl(static_cast<int>(handle), FIONREAD, &waiting) != 0)
        return std::nullopt;
    return waiting;
}

bool lineStillThere(qintptr handle) {
    // The zero timeout makes this a look, not a wait. poll() reports hang-up and error unasked,
    // and unread bytes alone do not count against the line.
    pollfd line{static_cast<int>(handle), POLLIN, 0};
    return ::poll(&line, 1, 0) >= 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

} // namespace tlx::platform
