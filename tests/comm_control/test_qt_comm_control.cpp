/*
 * Drives QtCommControl over a pseudo-terminal pair instead of a mock. For each test, init() starts
 * socat, links ports/com1 to one end and opens the other end as the raw descriptor peer_. Tests
 * push bytes through peer_, let the Qt event loop run with qWait or a QTRY macro so that the
 * adapter can notice them, then compare events_ and received_, which the default OnComm handler
 * fills. The adapter must be destroyed before socat is killed, which is the order cleanup()
 * follows.
 */
#include "comm_control/qt_comm_control.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

using tlx::CommEvDeviceLost;
using tlx::CommEvReceive;
using tlx::QtCommControl;

namespace {

// Long enough for bytes to cross the pty pair many times over.
constexpr int SettleMs = 150;

// Adds user and system time of the whole process, threads included. For example, 1 s + 0 s and
// 300000 us + 250000 us give 1000 + 550 = 1550 ms. Only the difference between two calls is useful
// to a test.
qint64 processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Each byte is one higher than the last, so a lost, repeated or swapped byte shows up in a
// comparison. bytes(3, 0x30) gives 30 31 32.
QByteArray bytes(int count, char first = 0x01) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += char(first + i);
    return out;
}

} // namespace

// A virtual serial line: socat joins pty A and pty B; the adapter opens ports/com1 -> A and the
// test plays the sensor on B.
class TestQtCommControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void receiveThreshold_data();
    void receiveThreshold();
    void eventsDuringHandlerWaitForIt();
    void handlerThatReadsNothingWaitsForMoreBytes();
    void outputReachesFarEnd();
    void inBufferCountDropsWaitingBytes();
    void settingsReachTheLine_data();
    void settingsReachTheLine();
    void portNumberAndOpen();
    void openFailure_data();
    void openFailure();
    void operationsWhileClosedRaiseNothing();
    void peerVanishingClosesPortOnce();

private:
    // Builds the path only; nothing has to exist there, so it also serves for links and files a
    // test is about to create.
    QString portsPath(const QString& name) const {
        return dir_->filePath(QStringLiteral("ports/") + name);
    }
    void writePeer(const QByteArray& data);
    QByteArray readPeer();
    bool openAdapter();

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> socat_;
    std::unique_ptr<QtCommControl> port_;
    // Owned descriptor of the far end; -1 means not open, which keeps cleanup() from closing a
    // descriptor it does not have.
    int peer_ = -1;
    // One CommEvent code per handler call, in the order raised.
    QList<qint16> events_;
    // Holds only what the handler took with Input(). Bytes the adapter still buffers are not here,
    // so tests read those with a separate Input() call.
    QByteArray received_;
};

// A failure here stops QtTest from running the test functions, so a machine without socat gives
// one clear message instead of a failure per test.
void TestQtCommControl::initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty(),
             "socat is needed for the virtual serial line");
}

void TestQtCommControl::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("ports")));
    const QString a = dir_->filePath(QStringLiteral("A"));
    const QString b = dir_->filePath(QStringLiteral("B"));

    socat_ = std::make_unique<QProcess>();
    // Lets socat's own error messages appear in the test output when the line cannot be set up.
    socat_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The raw and echo=0 options stop the terminal layer from translating, interpreting or echoing
    // bytes, which would corrupt binary frames. The link option gives each pty a known path, as
    // the system picks the pty numbers.
    socat_->start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + a,
                                            QStringLiteral("pty,raw,echo=0,link=") + b});
    QVERIFY(socat_->waitForStarted());
    // A started process has not necessarily created its links yet, and opening B too early would
    // fail.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a) && QFileInfo::exists(b), 5000);
    QVERIFY(QFile::link(a, portsPath(QStringLiteral("com1"))));

    // O_NONBLOCK makes reads return at once when nothing has arrived, so readPeer() can be polled
    // from a QTRY macro. O_NOCTTY keeps the pty from becoming the controlling terminal of the test
    // process.
    peer_ = ::open(QFile::encodeName(b).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(peer_ >= 0);

    events_.clear();
    received_.clear();
    port_ = std::make_unique<QtCommControl>(dir_->path());
    port_->setCommPort(1);
    // Default handler: logs each event, but reads the buffer only on a receive event. Tests that
    // need another reaction replace it with their own setOnComm() call before opening the port.
    port_->setOnComm([this] {
        events_ << port_->CommEvent();
        if (port_->CommEvent() == CommEvReceive)
            received_ += port_->Input();
    });
}

// The adapter goes first, so that killing socat is not reported as a lost device to a handler
// whose test is over. The directory goes last because the links live in it.
void TestQtCommControl::cleanup() {
    port_.reset();
    if (peer_ >= 0)
        ::close(peer_);
    peer_ = -1;
    // Some tests kill socat themselves; the state check skips a second kill and a wait for a
    // process that has already ended.
    if (socat_ && socat_->state() != QProcess::NotRunning) {
        socat_->kill();
        socat_->waitForFinished();
    }
    socat_.reset();
    dir_.reset();
}

// A short write counts as a failure. QCOMPARE returns only from this helper: the test is marked as
// failed, but the caller carries on with its next line.
void TestQtCommControl::writePeer(const QByteArray& data) {
    QCOMPARE(::write(peer_, data.constData(), size_t(data.size())), ssize_t(data.size()));
}

// Returns at most 256 bytes, and an empty array both for no data and for an error. A frame may
// come in pieces, so callers have to accumulate.
QByteArray TestQtCommControl::readPeer() {
    char buffer[256];
    const ssize_t n = ::read(peer_, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// QVERIFY in the caller prints only the expression, so the adapter's reason is logged here first.
bool TestQtCommControl::openAdapter() {
    if (!port_->setPortOpen(true)) {
        qWarning("%s", qPrintable(port_->openFailure()));
        return false;
    }
    return true;
}

void TestQtCommControl::receiveThreshold_data() {
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<int>("events");
    QTest::addColumn<QByteArray>("inEvent");
    QTest::addColumn<QByteArray>("leftWaiting");

    // Eleven bytes, 01 to 0B. Ten of them stay below a threshold of 11, so that row expects no
    // event and all ten still waiting.
    const QByteArray reply = bytes(11);
    QTest::newRow("below threshold")
        << 11 << QList{reply.left(10)} << 0 << QByteArray() << reply.left(10);
    QTest::newRow("reached in pieces")
        << 11 << QList{reply.left(5), reply.mid(5)} << 1 << reply << QByteArray();
    // One event, not one per three bytes: the handler's single Input() call empties the buffer.
    QTest::newRow("beyond threshold") << 3 << QList{reply} << 1 << reply << QByteArray();
    // A threshold of 0 switches receive events off, yet the bytes are still buffered for Input().
    QTest::newRow("threshold 0") << 0 << QList{reply} << 0 << QByteArray() << reply;
}

void TestQtCommControl::receiveThreshold() {
    QFETCH(int, threshold);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(int, events);
    QFETCH(QByteArray, inEvent);
    QFETCH(QByteArray, leftWaiting);

    port_->setRThreshold(qint16(threshold));
    QVERIFY(openAdapter());
    for (const QByteArray& chunk : chunks) {
        writePeer(chunk);
        // Waiting after each chunk keeps the arrivals apart, so "reached in pieces" really passes
        // through a state with 5 bytes waiting and no event.
        QTest::qWait(SettleMs);
    }
    QCOMPARE(events_.size(), events);
    QVERIFY(
        std::all_of(events_.cbegin(), events_.cend(), [](qint16 e) { return e == CommEvReceive; }));
    QCOMPARE(received_, inEvent);
    // Whatever the handler did not take must still be readable after the events.
    QCOMPARE(port_->Input(), leftWaiting);
}

// OnComm never nests: what happens while the handler runs a nested event loop (a message box)
// is raised after it returns, bytes that came as one more receive event.
void TestQtCommControl::eventsDuringHandlerWaitForIt() {
    // depth counts the handler calls now on the stack and deepest keeps the maximum, so a nested
    // call would leave deepest at 2.
    int depth = 0;
    int deepest = 0;
    port_->setOnComm([&] {
        deepest = std::max(deepest, ++depth);
        events_ << port_->CommEvent();
        received_ += port_->Input();
        // In the first event, four more bytes arrive while the handler is still waiting; they must
        // become the second event.
        if (events_.size() == 1) {
            writePeer(bytes(4, 0x10));
            QTest::qWait(SettleMs);
        } else if (events_.size() == 2) {
            // In the second event the line itself dies, and that loss has to wait its turn as the
            // third event.
            socat_->kill();
            QVERIFY(socat_->waitForFinished());
            QTest::qWait(SettleMs);
        }
        --depth;
    });
    port_->setRThreshold(4);
    QVERIFY(openAdapter());

    writePeer(bytes(4));
    QTRY_COMPARE(events_.size(), 3);
    // QTRY_COMPARE stops as soon as it sees three events; this extra wait would reveal a surplus
    // fourth.
    QTest::qWait(SettleMs);
    QCOMPARE(events_, (QList<qint16>{CommEvReceive, CommEvReceive, CommEvDeviceLost}));
    QCOMPARE(deepest, 1);
    QCOMPARE(received_, bytes(4) + bytes(4, 0x10));
}

// A handler that leaves the bytes waiting is not raised again in a loop; the next bytes raise it.
void TestQtCommControl::handlerThatReadsNothingWaitsForMoreBytes() {
    port_->setOnComm([this] { events_ << port_->CommEvent(); });
    port_->setRThreshold(2);
    QVERIFY(openAdapter());

    writePeer(bytes(2));
    QTRY_COMPARE(events_.size(), 1);
    QTest::qWait(SettleMs);
    QCOMPARE(events_.size(), 1);

    // The buffer already held the threshold of 2, so a single new byte is enough for another
    // event. Input() then returns all three bytes, 01 02 20.
    writePeer(bytes(1, 0x20));
    QTRY_COMPARE(events_.size(), 2);
    QCOMPARE(port_->Input(), bytes(2) + bytes(1, 0x20));
}

void TestQtCommControl::outputReachesFarEnd() {
    const QByteArray frame = QByteArray::fromHex("010300000003 05CB");
    QVERIFY(openAdapter());
    QVERIFY(port_->Output(frame));
    QByteArray arrived;
    // QTRY_VERIFY evaluates its expression repeatedly; each pass appends what has arrived, and an
    // empty read changes nothing.
    QTRY_VERIFY((arrived += readPeer()).size() >= frame.size());
    QCOMPARE(arrived, frame);
}

void TestQtCommControl::inBufferCountDropsWaitingBytes() {
    QVERIFY(openAdapter());
    writePeer(bytes(5));
    // The five bytes must have reached the adapter's side before the drop, or they would turn up
    // later among the three that are expected.
    QTest::qWait(SettleMs);
    port_->setInBufferCount(0);

    writePeer(bytes(3, 0x30));
    QTest::qWait(SettleMs);
    QCOMPARE(port_->Input(), bytes(3, 0x30));
    QVERIFY(events_.isEmpty());
}

void TestQtCommControl::settingsReachTheLine_data() {
    QTest::addColumn<QString>("beforeOpen");
    QTest::addColumn<QString>("whileOpen");
    QTest::addColumn<int>("speed");

    QTest::newRow("applied at open") << "19200,N,8,1" << QString() << int(B19200);
    QTest::newRow("applied while open") << "9600,N,8,1"
                                        << "57600,N,8,1" << int(B57600);
    // With a bad rate in the text the open line stays at 19200, the last valid rate.
    QTest::newRow("malformed keeps rate") << "19200,N,8,1"
                                          << "fast,N,8,1" << int(B19200);
}

// The line's termios, read through a second descriptor of the same pty (root passes TIOCEXCL).
void TestQtCommControl::settingsReachTheLine() {
    QFETCH(QString, beforeOpen);
    QFETCH(QString, whileOpen);
    QFETCH(int, speed);

    port_->setSettings(beforeOpen);
    QVERIFY(openAdapter());
    if (!whileOpen.isEmpty())
        port_->setSettings(whileOpen);
    // Settings() gives back the last text that was set, even "fast,N,8,1", which did not change
    // the line. That is why the termios is checked as well.
    QCOMPARE(port_->Settings(), whileOpen.isEmpty() ? beforeOpen : whileOpen);

    const int fd = ::open(QFile::encodeName(portsPath(QStringLiteral("com1"))).constData(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        QSKIP("the line is held exclusively; only root can look at its settings");
    termios line{};
    const int got = ::tcgetattr(fd, &line);
    ::close(fd);
    // Checked after the close, because a failing QCOMPARE returns and would leak the descriptor.
    QCOMPARE(got, 0);
    QCOMPARE(int(cfgetospeed(&line)), speed);
    QCOMPARE(int(cfgetispeed(&line)), speed);
    // CSIZE is a field of several bits, so it is masked and compared as a whole; testing for the
    // CS8 bits alone would not be an exact match.
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    // With software flow control on, bytes 0x11 and 0x13 inside a binary frame could be taken as
    // stop and start signals.
    QCOMPARE(line.c_iflag & (IXON | IXOFF), tcflag_t(0));
    QVERIFY(events_.isEmpty());
}

void TestQtCommControl::portNumberAndOpen() {
    // No ports/com17 link exists, so opening fails and leaves a reason; the successful open below
    // must clear that reason again.
    port_->setCommPort(17);
    QVERIFY(!port_->setPortOpen(true));
    QVERIFY(!port_->openFailure().isEmpty());

    port_->setCommPort(1);
    QCOMPARE(port_->CommPort(), qint16(1));
    QVERIFY(port_->setPortOpen(true));
    QVERIFY(port_->PortOpen());
    QVERIFY(port_->openFailure().isEmpty());
    // Opening an open port reports success, as does closing a closed one further down.
    QVERIFY(port_->setPortOpen(true));

    // The number is locked while the port is open: this call is ignored and CommPort() stays 1.
    // After closing, the same call takes effect.
    port_->setCommPort(2);
    QCOMPARE(port_->CommPort(), qint16(1));

    QVERIFY(port_->setPortOpen(false));
    QVERIFY(!port_->PortOpen());
    QVERIFY(port_->setPortOpen(false));
    port_->setCommPort(2);
    QCOMPARE(port_->CommPort(), qint16(2));
}

// An empty device means the reason has no path to name; otherwise it must contain the full path as
// well as each of the words.
void TestQtCommControl::openFailure_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("no device for the number") << 17 << QString() << QStringList{"COM17"};
    QTest::newRow("device missing") << 2 << "com2" << QStringList{"没有找到串口设备"};
    QTest::newRow("permission denied")
        << 3 << "com3" << QStringList{"权限", "dialout", "sudo usermod -aG dialout $USER"};
    QTest::newRow("in use") << 1 << "com1" << QStringList{"占用"};
    QTest::newRow("not a serial device") << 4 << "com4" << QStringList{"无法打开串口设备"};
}

void TestQtCommControl::openFailure() {
    QFETCH(int, number);
    QFETCH(QString, device);
    QFETCH(QStringList, words);

    // Prepares one obstacle per row: com2 is a link to a missing target, com4 an ordinary file,
    // and com3 a copy of it without permissions. The copy has to be made before the permissions
    // are removed.
    QVERIFY(QFile::link(dir_->filePath(QStringLiteral("gone")), portsPath("com2")));
    QFile plain(portsPath("com4"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QFile::copy(portsPath("com4"), portsPath("com3")));
    QVERIFY(QFile::setPermissions(portsPath("com3"), QFile::Permissions()));
    if (device == "com3" && ::geteuid() == 0)
        QSKIP("root opens a file of mode 000");

    // "in use": the fixture's adapter holds com1.
    QVERIFY(openAdapter());
    QtCommControl other(dir_->path());
    int otherEvents = 0;
    other.setOnComm([&] { ++otherEvents; });
    other.setCommPort(qint16(number));
    QVERIFY(!other.setPortOpen(true));
    QVERIFY(!other.PortOpen());
    // Delivers queued events, so that a failure reported late through OnComm would be counted too.
    QCoreApplication::processEvents();
    QCOMPARE(otherEvents, 0);

    const QString reason = other.openFailure();
    if (!device.isEmpty())
        QVERIFY2(reason.contains(portsPath(device)), qPrintable(reason));
    for (const QString& word : words)
        QVERIFY2(reason.contains(word), qPrintable(reason));
}

// Start-up and the Direct sends set the receive options on a closed port without error handling.
void TestQtCommControl::operationsWhileClosedRaiseNothing() {
    port_->setInputMode(1);
    port_->setInputLen(0);
    port_->setInBufferCount(0);
    port_->setOutBufferCount(0);
    port_->setSThreshold(0);
    port_->setRThreshold(1);
    // A threshold set on a closed port is kept, whereas Output() below reports false and sends
    // nothing.
    QCOMPARE(port_->RThreshold(), qint16(1));
    QVERIFY(!port_->Output(bytes(8)));
    QVERIFY(port_->Input().isEmpty());
    QTest::qWait(SettleMs);
    QVERIFY(events_.isEmpty());
    QVERIFY(!port_->PortOpen());
}

// A vanished pty peer makes QSerialPort repeat ReadError at full speed while the port stays open.
void TestQtCommControl::peerVanishingClosesPortOnce() {
    port_->setRThreshold(1);
    QVERIFY(openAdapter());
    socat_->kill();
    QVERIFY(socat_->waitForFinished());

    QTRY_COMPARE(events_.size(), 1);
    QCOMPARE(events_.first(), qint16(CommEvDeviceLost));
    QVERIFY(!port_->PortOpen());
    // The next request's closed-port message says what happened.
    QVERIFY(port_->openFailure().contains(QStringLiteral("已断开")));

    // Measured after the loss was reported. An adapter still looping on errors would burn close to
    // the full 300 ms; the limit of 100 ms leaves room for normal event handling.
    const qint64 cpuBefore = processCpuMs();
    QTest::qWait(300);
    const qint64 cpuSpent = processCpuMs() - cpuBefore;
    QCOMPARE(events_.size(), 1);
    QVERIFY2(cpuSpent < 100, qPrintable(QStringLiteral("%1 ms of CPU in 300 ms").arg(cpuSpent)));

    // The pty's number may already serve another line (tests run in parallel): drop the link.
    QVERIFY(QFile::remove(portsPath(QStringLiteral("com1"))));
    QVERIFY(!port_->setPortOpen(true));
    QVERIFY(!port_->openFailure().isEmpty());
}

QTEST_GUILESS_MAIN(TestQtCommControl)
#include "test_qt_comm_control.moc"
