#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tlx::test {

// A virtual serial line from socat: the tool opens <programDir>/ports/com1, the test plays the
// sensor on the far end with plain reads and writes.
class PtyPair {
public:
    ~PtyPair() { stop(); }

    bool start(const QString& programDir) {
        QDir(programDir).mkpath(QStringLiteral("ports"));
        near_ = QDir(programDir).filePath(QStringLiteral("ports/com1"));
        const QString far = QDir(programDir).filePath(QStringLiteral("far"));
        socat_.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + near_,
                                               QStringLiteral("pty,raw,echo=0,link=") + far});
        if (!socat_.waitForStarted(5000))
            return false;
        const QDeadlineTimer deadline(5000);
        while (!(QFileInfo::exists(near_) && QFileInfo::exists(far)) && !deadline.hasExpired())
            QTest::qWait(10);
        fd_ = ::open(QFile::encodeName(far).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            return false;
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
        return true;
    }

    void stop() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        if (socat_.state() != QProcess::NotRunning) {
            socat_.terminate();
            if (!socat_.waitForFinished(3000)) {
                socat_.kill();
                socat_.waitForFinished(3000);
            }
        }
    }

    // Waits until `count` bytes have come from the tool (or the time is up), keeping the
    // tool's event loop running.
    QByteArray read(int count, int timeoutMs = 3000) {
        QByteArray got;
        const QDeadlineTimer deadline(timeoutMs);
        while (got.size() < count && !deadline.hasExpired()) {
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
            else
                QTest::qWait(2);
        }
        return got;
    }

    // Everything that arrives within the given time.
    QByteArray drain(int milliseconds) { return read(1 << 30, milliseconds); }

    void write(const QByteArray& bytes) {
        const ssize_t n = ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size()));
        QCOMPARE(n, static_cast<ssize_t>(bytes.size()));
    }

private:
    QProcess socat_;
    QString near_;
    int fd_ = -1;
};

} // namespace tlx::test
