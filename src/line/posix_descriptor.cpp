/*
 * Thin wrappers of one system call each on a port's descriptor, which stays the caller's: nothing
 * here opens or closes it.
 */
#include "line/posix_descriptor.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace tlx::line::descriptor {

qsizetype writeNow(qintptr handle, const QByteArray& bytes) {
#ifdef Q_OS_UNIX
    const ssize_t n =
        ::write(static_cast<int>(handle), bytes.constData(), static_cast<size_t>(bytes.size()));
    if (n >= 0)
        return n;
    // A full driver or an interrupting signal counts as no bytes taken, not as a failure.
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
#else
    Q_UNUSED(handle);
    Q_UNUSED(bytes);
    return 0;
#endif
}

int bytesWaiting(qintptr handle) {
#ifdef Q_OS_UNIX
    int waiting = 0;
    return ::ioctl(static_cast<int>(handle), FIONREAD, &waiting) == 0 ? waiting : -1;
#else
    Q_UNUSED(handle);
    return -1;
#endif
}

bool lockExclusive(qintptr handle) {
#ifdef Q_OS_UNIX
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
    return ::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0;
#else
    Q_UNUSED(handle);
    return true;
#endif
}

bool hungUp(qintptr handle) {
#ifdef Q_OS_UNIX
    pollfd line{static_cast<int>(handle), POLLIN, 0};
    // A timeout of 0 only looks. poll() reports these three flags unasked.
    return ::poll(&line, 1, 0) < 0 || (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(handle);
    return true;
#endif
}

} // namespace tlx::line::descriptor
