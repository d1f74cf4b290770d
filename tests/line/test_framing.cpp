/*
 * Checks how RTU requests are wrapped for a network line and how the bytes coming back are turned
 * into RTU frames again. MbapFraming keeps state between calls: the transaction counter, the bytes
 * of an unfinished reply, the awaited reply and whether the stream is out of step. A test
 * therefore wraps a request before it unwraps, as replies are measured against the last one sent.
 * RTU over TCP, by contrast, leaves the bytes alone.
 */
#include "line/endpoint.h"
#include "line/framing.h"
#include "protocol/frame.h"

#include <QtTest>

using namespace tlx;
using namespace tlx::line;

namespace {

// Takes ints because a value such as 0xFF in a list of char would be a narrowing error; the cast
// is made here once.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

QByteArray adu(quint16 transaction, quint8 unit, const QByteArray& pdu) {
    return encodeAdu({transaction, unit, pdu});
}

// sealed() adds the two CRC bytes, so these six become a frame of eight.
const QByteArray ReadRequest = protocol::sealed(bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x03}));
const QByteArray ReadPdu = bytes({0x03, 0x06, 0x08, 0x66, 0x0F, 0xA0, 0x01, 0x41});
// Built from ReadPdu, which must stay above it: constants in one file are initialised from top to
// bottom.
const QByteArray ReadReply = protocol::sealed(bytes({0x01}) + ReadPdu);

} // namespace

class TestFraming : public QObject {
    Q_OBJECT

private slots:
    void requestsGetTheNextTransaction() {
        MbapFraming framing;
        // The length field says 6: the unit and five bytes of PDU. The CRC is left out, as this
        // framing does not carry it.
        QCOMPARE(framing.wrap(ReadRequest),
                 bytes({0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x03}));
        QCOMPARE(framing.wrap(ReadRequest).left(2), bytes({0x00, 0x02}));
        QCOMPARE(framing.lastTransaction(), quint16(2));
        // A frame whose CRC fails is not ours to send.
        QByteArray broken = ReadRequest;
        // Index 7 is the last CRC byte; one flipped bit is enough to make the check fail.
        broken[7] = static_cast<char>(broken[7] ^ 1);
        QVERIFY(framing.wrap(broken).isEmpty());
        // The refused frame used up no transaction number.
        QCOMPARE(framing.lastTransaction(), quint16(2));
    }

    // The request went out as transaction 2; transaction 1 timed out before it.
    void repliesBecomeRtuFrames_data() {
        QTest::addColumn<QList<QByteArray>>("segments");
        QTest::addColumn<QByteArray>("rtu");
        QTest::addColumn<bool>("outOfStep");

        const QByteArray reply = adu(2, 1, ReadPdu);
        QTest::newRow("whole reply") << QList<QByteArray>{reply} << ReadReply << false;
        QList<QByteArray> oneByOne;
        for (char c : reply)
            oneByOne.append(QByteArray(1, c));
        QTest::newRow("one byte a segment") << oneByOne << ReadReply << false;
        // The cuts fall after byte 5, inside the seven-byte header, and after byte 9, two bytes
        // into the PDU.
        QTest::newRow("header and PDU apart")
            << QList<QByteArray>{reply.left(5), reply.mid(5, 4), reply.mid(9)} << ReadReply
            << false;
        QTest::newRow("late reply to transaction 1 merged ahead")
            << QList<QByteArray>{adu(1, 1, ReadPdu) + reply} << ReadReply << false;
        QTest::newRow("late reply to transaction 1 alone")
            << QList<QByteArray>{adu(1, 1, ReadPdu)} << QByteArray() << false;
        // The first segment ends two bytes into the late PDU. The rest must be skipped by its
        // length, not by segment, to find where the current reply begins.
        QTest::newRow("late reply split across the current one's segments")
            << QList<QByteArray>{adu(1, 1, ReadPdu).left(9), adu(1, 1, ReadPdu).mid(9) + reply}
            << ReadReply << false;
        // The first reply ends the wait, so the copy matches nothing and is dropped.
        QTest::newRow("a second reply with the same id is not taken twice")
            << QList<QByteArray>{reply + reply} << ReadReply << false;
        QTest::newRow("short write acknowledgement, length 4")
            << QList<QByteArray>{adu(2, 1, bytes({0x06, 0xFF, 0x6A}))}
            << protocol::sealed(bytes({0x01, 0x06, 0xFF, 0x6A})) << false;
        // The RTU frame starts with 07, the last byte of the PDU, in place of unit FA. The PDU
        // itself stays whole.
        QTest::newRow("address read from unit FA")
            << QList<QByteArray>{adu(2, 0xFA, bytes({0x25, 0x00, 0x07}))}
            << protocol::sealed(bytes({0x07, 0x25, 0x00, 0x07})) << false;
        QTest::newRow("gateway: path unavailable")
            << QList<QByteArray>{adu(2, 1, bytes({0x83, 0x0A}))}
            << protocol::sealed(bytes({0x01, 0x83, 0x0A})) << false;
        QTest::newRow("gateway: target failed to respond")
            << QList<QByteArray>{adu(2, 1, bytes({0x83, 0x0B}))}
            << protocol::sealed(bytes({0x01, 0x83, 0x0B})) << false;
        // Replies are matched by transaction, not by unit, so the frame shows which unit answered.
        QTest::newRow("reply from another unit id keeps it")
            << QList<QByteArray>{adu(2, 9, ReadPdu)} << protocol::sealed(bytes({0x09}) + ReadPdu)
            << false;
        // In this row and the next two the header itself is wrong, so the start of the next reply
        // can no longer be found. That is reported as out of step, unlike a late reply, which is
        // merely dropped.
        QTest::newRow("protocol id not 0")
            << QList<QByteArray>{bytes({0x00, 0x02, 0x00, 0x01, 0x00, 0x03, 0x01, 0x83, 0x0B})}
            << QByteArray() << true;
        QTest::newRow("length 0") << QList<QByteArray>{bytes(
                                         {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01})}
                                  << QByteArray() << true;
        // The length is 256, above the 254 of a unit byte and the largest PDU of 253. The header
        // alone is enough to refuse it.
        QTest::newRow("length beyond a PDU")
            << QList<QByteArray>{bytes({0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x01})} << QByteArray()
            << true;
    }
    void repliesBecomeRtuFrames() {
        QFETCH(QList<QByteArray>, segments);
        QFETCH(QByteArray, rtu);
        QFETCH(bool, outOfStep);
        // Two wraps make 2 the awaited transaction, as the rows assume.
        MbapFraming framing;
        framing.wrap(ReadRequest);
        framing.wrap(ReadRequest);
        QByteArray got;
        for (const QByteArray& segment : segments)
            got += framing.unwrap(segment);
        // Compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(got.toHex(' '), rtu.toHex(' '));
        QCOMPARE(framing.outOfStep(), outOfStep);
    }

    // A reply on a new connection to an id sent on the old one is dropped.
    void resetForgetsTheAwaitedReply() {
        MbapFraming framing;
        framing.wrap(ReadRequest);
        // Leaves four bytes of a header behind. If reset() kept them, the next reply would be read
        // four bytes off.
        framing.unwrap(adu(1, 1, ReadPdu).left(4));
        framing.reset();
        QVERIFY(framing.unwrap(adu(1, 1, ReadPdu)).isEmpty());
        QVERIFY(!framing.outOfStep());
    }

    void serialAndRtuOverTcpPassBytesAsTheyAre() {
        const auto framing = framingFor(Transport::RtuOverTcp);
        QCOMPARE(framing->wrap(ReadRequest), ReadRequest);
        // The stray 55 ahead of the frame comes through too: this framing neither checks nor trims
        // what it receives.
        QCOMPARE(framing->unwrap(QByteArray("\x55") + ReadReply), QByteArray("\x55") + ReadReply);
    }
};

QTEST_APPLESS_MAIN(TestFraming)
#include "test_framing.moc"
