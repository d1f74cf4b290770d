/*
 * Provides the simulated serial device: open() creates a pseudo-terminal, link() can give it a
 * stable path, and bytes then pass through the master side. link() needs the device path that
 * open() sets. The destructor removes the link and closes both ends.
 */
#include "pty_line.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tlx::sim {

PtyLine::~PtyLine() {
    if (!link_.isEmpty())
        ::unlink(QFile::encodeName(link_).constData());
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

QString PtyLine::open() {
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B9600);
    ::cfsetospeed(&raw, B9600);
    char name[256] = {};
    // The slave end is kept open here as well: on Linux, reading the master fails with EIO once no
    // one holds the slave, as when a tool closes the device between two runs.
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        return QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // readAvailable() reads until nothing is left, so on a blocking master it would hang.
    const int flags = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    devicePath_ = QString::fromLocal8Bit(name);
    return {};
}

QString PtyLine::link(const QString& path) {
    const QByteArray target = QFile::encodeName(devicePath_);
    const QByteArray where = QFile::encodeName(path);
    // A stale link from an earlier run is replaced; anything else is left alone.
    struct stat st {};
    // lstat() looks at the link itself; stat() would follow it and fail on one whose device is
    // gone.
    if (::lstat(where.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(where.constData());
    if (::symlink(target.constData(), where.constData()) != 0)
        return QStringLiteral("symlink %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    // Set only after success, so the destructor does not delete a path that was not created here.
    link_ = path;
    return {};
}

QByteArray PtyLine::readAvailable() {
    QByteArray bytes;
    char chunk[512];
    for (;;) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return bytes;
    }
}

void PtyLine::write(const QByteArray& bytes) {
    // A burst larger than the pty's buffer goes out as the tool reads it; a tool that stops
    // reading gets what fits within a second, as a line would drop it.
    int waitedMs = 0;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitedMs < 1000) {
            // Each wait counts as its full 20 ms even if poll() returns sooner, so a call makes at
            // most 50 of them. Progress in between does not reset the count.
            pollfd writable{master_, POLLOUT, 0};
            ::poll(&writable, 1, 20);
            waitedMs += 20;
        } else {
            return;
        }
    }
}

} // namespace tlx::sim
