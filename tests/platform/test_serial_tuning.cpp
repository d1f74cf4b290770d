// What a serial device is asked at open beyond its settings: low latency, RS-485 direction
// control; on a pseudo-terminal, which knows neither, and on a real serial port where there is
// one.
#include "line/line.h"
#include "platform/serial_tuning.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace tlx;

namespace {

// The follower side of a new pseudo-terminal; the leader's descriptor is kept to close it.
struct Pty {
    int leader = -1;
    QString path;

    Pty() {
        leader = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (leader >= 0 && ::grantpt(leader) == 0 && ::unlockpt(leader) == 0)
            path = QString::fromLocal8Bit(::ptsname(leader));
    }
    ~Pty() {
        if (leader >= 0)
            ::close(leader);
    }
    // What the line wrote to the follower side within the time.
    QByteArray sent(int ms) {
        QTest::qWait(ms);
        char buffer[256];
        const ssize_t n = ::read(leader, buffer, sizeof buffer);
        return n > 0 ? QByteArray(buffer, static_cast<int>(n)) : QByteArray();
    }
};

const line::DeviceNote* noteOf(const QList<line::DeviceNote>& notes, const QString& key) {
    for (const line::DeviceNote& note : notes)
        if (note.key == key)
            return &note;
    return nullptr;
}

} // namespace

class TestSerialTuning : public QObject {
    Q_OBJECT
private slots:
    // A pseudo-terminal does not know the request: the line opens all the same and says so.
    void lowLatencyOnAPseudoTerminalIsNoError() {
        Pty pty;
        QVERIFY(!pty.path.isEmpty());
        line::Line line(line::Endpoint{line::Transport::Serial, {}, 0, pty.path}, {});
        QVERIFY(line.open());
        const line::DeviceNote* note = noteOf(line.deviceNotes(), QStringLiteral("low-latency"));
        QVERIFY(note);
        QCOMPARE(note->answer, platform::TuningAnswer::Unsupported);
        QVERIFY2(note->text.contains(QStringLiteral("does not know")), qPrintable(note->text));
    }

    // On a real serial port the flag is asked for and read back; the port's own flags are put
    // back afterwards.
    void lowLatencyOnARealPortIsReadBack() {
        const QByteArray device = qgetenv("TLX_SERIAL_DEVICE").isEmpty()
                                      ? QByteArray("/dev/ttyS0")
                                      : qgetenv("TLX_SERIAL_DEVICE");
        const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            QSKIP(qPrintable(QStringLiteral("no serial port to open at %1 (%2)")
                                 .arg(QString::fromLocal8Bit(device),
                                      QString::fromLocal8Bit(std::strerror(errno)))));
        serial_struct before{};
        if (::ioctl(fd, TIOCGSERIAL, &before) != 0) {
            ::close(fd);
            QSKIP("the port does not tell its serial settings");
        }
        const platform::LowLatencyAnswer answer = platform::requestLowLatency(fd);
        serial_struct after{};
        const bool read = ::ioctl(fd, TIOCGSERIAL, &after) == 0;
        ::ioctl(fd, TIOCSSERIAL, &before);
        ::close(fd);
        QVERIFY(read);
        QCOMPARE(answer.answer == platform::TuningAnswer::Done,
                 (after.flags & ASYNC_LOW_LATENCY) != 0);
        QVERIFY2(answer.answer != platform::TuningAnswer::Unsupported, qPrintable(answer.detail));
    }

    // A port without RS-485 mode is refused at open with the reason, and nothing is written.
    void rs485OnAPseudoTerminalIsRefused() {
        Pty pty;
        QVERIFY(!pty.path.isEmpty());
        line::LineSettings settings;
        settings.rs485 = platform::Rs485{};
        line::Line line(line::Endpoint{line::Transport::Serial, {}, 0, pty.path}, settings);
        QVERIFY(!line.open());
        QCOMPARE(line.failure(), line::LineFailure::NoRs485);
        QVERIFY(!line.isOpen());
        QVERIFY(!line.failureDetail().isEmpty());
        QVERIFY(pty.sent(50).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSerialTuning)
#include "test_serial_tuning.moc"
