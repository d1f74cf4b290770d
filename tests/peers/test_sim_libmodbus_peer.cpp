/*
 * Sends sealed request frames straight to a pty, without the tool's line or master classes, and
 * feeds the slave's raw replies to decodeReply. initTestCase joins two ptys with socat, starts the
 * slave on one and keeps the other open in fd_ for all rows. Each row then goes through exchange,
 * has its length and CRC checked, and only after that is decoded. The decoder's box writes are
 * turned into short texts so that one list comparison covers box, index and value.
 */
#include "exchange/reply_decoder.h"
#include "protocol/frame.h"
#include "protocol/protocol.h"
#include "scoped_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

// The tool's frames against a slave made by libmodbus, which we did not write: libmodbus must
// accept our CRC, and our decoder must read its replies.
class TestSimLibmodbusPeer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void decodesPeerReplies_data();
    void decodesPeerReplies();

private:
    // Returns what arrived within three seconds, which may be shorter than replyLength, or nothing
    // when the request could not be written whole.
    QByteArray exchange(const QByteArray& request, qsizetype replyLength);

    std::unique_ptr<QTemporaryDir> dir_;
    ScopedProcess socat_;
    ScopedProcess slave_;
    // Stays -1 until the pty is open, so that cleanupTestCase closes it only if there is something
    // to close.
    int fd_ = -1;
};

namespace {

// The path is checked again after each pause before the deadline is, so a file that appears during
// the last pause still counts. A link counts only once its target exists.
bool waitForFile(const QString& path, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The names match the expected texts in the data rows. A box without a case gives an empty name,
// which makes the comparison fail.
QString boxName(tlx::Box box) {
    switch (box) {
    case tlx::Box::Value:
        return "txtValue";
    case tlx::Box::SetValue:
        return "txtsetValue";
    case tlx::Box::SetId:
        return "txtSetID";
    case tlx::Box::StationId:
        return "txtStationID";
    }
    return {};
}

} // namespace

void TestSimLibmodbusPeer::initTestCase() {
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        QSKIP("socat is not installed (Debian package socat); skipping the libmodbus peer test");

    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    const QString slaveEnd = dir_->filePath("slave");
    const QString toolEnd = dir_->filePath("tool");
    QVERIFY(
        socat_.start(socat, {"pty,raw,echo=0,link=" + slaveEnd, "pty,raw,echo=0,link=" + toolEnd}));
    QVERIFY2(waitForFile(slaveEnd, 5000) && waitForFile(toolEnd, 5000), "socat made no pty pair");

    // Registers 0..8: 25.00 °C, 60.00 %Rh, 100 lx, two unused, offsets 0.50 and -0.50, 0, 1.0.
    QVERIFY(slave_.start(TLX_LIBMODBUS_SLAVE, {slaveEnd, "1", "2500", "6000", "100", "0", "0", "50",
                                               "65486", "0", "10000"}));
    QCOMPARE(slave_.readLine(), QString("ready"));

    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK leaves all
    // waiting to poll, which knows the deadline; a read can then never hang.
    fd_ = ::open(QFile::encodeName(toolEnd).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd_ >= 0);
    termios raw{};
    // The current settings are read first because cfmakeraw changes only some of them. Raw mode
    // ends echo, line buffering and newline translation, all of which would spoil binary frames.
    QCOMPARE(::tcgetattr(fd_, &raw), 0);
    ::cfmakeraw(&raw);
    QCOMPARE(::tcsetattr(fd_, TCSANOW, &raw), 0);
}

void TestSimLibmodbusPeer::cleanupTestCase() {
    if (fd_ >= 0)
        ::close(fd_);
    slave_.stop();
    socat_.stop();
}

// Input left over from an earlier row is thrown away before the write; otherwise it would be taken
// for the start of this reply.
QByteArray TestSimLibmodbusPeer::exchange(const QByteArray& request, qsizetype replyLength) {
    ::tcflush(fd_, TCIFLUSH);
    if (::write(fd_, request.constData(), static_cast<size_t>(request.size())) != request.size())
        return {};
    QByteArray reply;
    const QDeadlineTimer deadline(3000);
    // A reply may come in several pieces, so reading goes on until enough bytes are there. A poll
    // that fails or times out only leads back to this condition.
    while (reply.size() < replyLength && !deadline.hasExpired()) {
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            continue;
        char chunk[64];
        // One read may take more than is still wanted, so surplus bytes end up in the reply and
        // the caller's length check sees them.
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0)
            reply.append(chunk, n);
    }
    return reply;
}

void TestSimLibmodbusPeer::decodesPeerReplies_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("startReadId");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("data query") << 0 << 3 << 0
                                << QStringList{"txtValue(0)=25.00", "txtValue(1)=60.00",
                                               "txtValue(2)=100"};
    // Parameter boxes count from register 5, so registers 5 to 8 become txtsetValue(0) to
    // txtsetValue(3).
    QTest::newRow("batch parameter read")
        << 5 << 4 << 5
        << QStringList{"txtsetValue(0)=0.50", "txtsetValue(1)=-0.5", "txtsetValue(2)=0.00",
                       "txtsetValue(3)=1.0000"};
    // This range crosses the border between the two groups: registers 0 to 4 go to txtValue, while
    // 5 and 6 start again at index 0 in txtsetValue.
    QTest::newRow("seven registers")
        << 0 << 7 << 0
        << QStringList{"txtValue(0)=25.00",  "txtValue(1)=60.00", "txtValue(2)=100",
                       "txtValue(3)=0",      "txtValue(4)=0",     "txtsetValue(0)=0.50",
                       "txtsetValue(1)=-0.5"};
}

void TestSimLibmodbusPeer::decodesPeerReplies() {
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, startReadId);
    QFETCH(QStringList, texts);

    // Start and count are two bytes each, high byte first. The rows stay far below 256, so the
    // high bytes are 0: start 5 and count 4 give 00 05 00 04.
    const tlx::protocol::Frame frame =
        tlx::protocol::sealFrame({0x01, tlx::protocol::ReadHoldingRegisters, 0x00,
                                  static_cast<quint8>(start), 0x00, static_cast<quint8>(count)});
    // Address, function, byte count and CRC take five bytes and each register two, so 3, 4 and 7
    // registers make 11, 13 and 19 bytes.
    const auto recLen = static_cast<qint16>(tlx::protocol::registerReadReplyLength(count));
    const QByteArray reply = exchange(tlx::protocol::toBytes(frame), recLen);
    QCOMPARE(reply.size(), recLen);

    // The CRC covers everything but its own two bytes, which Modbus RTU sends low byte first.
    const quint16 crc = tlx::protocol::crc16Modbus(
        reinterpret_cast<const quint8*>(reply.constData()), reply.size() - 2);
    QCOMPARE(static_cast<quint8>(reply[reply.size() - 2]), crc & 0xFF);
    QCOMPARE(static_cast<quint8>(reply[reply.size() - 1]), crc >> 8);

    // A read reply does not say which registers it holds, so the decoder has to be told the first
    // one along with the expected length.
    const tlx::PendingState pending{tlx::CmdBlockRead, recLen, static_cast<qint16>(startReadId), 0};
    QStringList decoded;
    // Writes of other kinds are passed over; the order of the text writes counts in the
    // comparison.
    for (const tlx::BoxWrite& w : tlx::decodeReply(reply, pending, "."))
        if (w.kind == tlx::BoxWrite::Kind::Text)
            decoded << QString("%1(%2)=%3").arg(boxName(w.box)).arg(w.index).arg(w.text);
    QCOMPARE(decoded, texts);
}

QTEST_GUILESS_MAIN(TestSimLibmodbusPeer)
#include "test_sim_libmodbus_peer.moc"
