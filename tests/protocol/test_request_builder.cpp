/*
 * Checks both halves of a request: the bytes it puts on the wire and what it expects back. The
 * body is sealed with its CRC and compared as text, while the reply part gives the length to wait
 * for and the byte count to find. A second table asks which station addresses may answer.
 */
#include "protocol/frame.h"
#include "protocol/request_builder.h"

#include <QTest>

using namespace tlx;
using namespace tlx::protocol;

// Lets whole requests be stored in the test tables below.
Q_DECLARE_METATYPE(tlx::protocol::Request)

class TestRequestBuilder : public QObject {
    Q_OBJECT
private slots:
    // The bytes on the wire and the reply each request calls for.
    void requests_data() {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("replyLength");
        // The value -1 marks replies that have no byte count field.
        QTest::addColumn<int>("byteCount");
        // Three registers make 6 data bytes; address, function and count before them and two CRC
        // bytes after them make 11.
        QTest::newRow("readings") << registerRead(1, Temperature, ReadingCount)
                                  << "01 03 00 00 00 03 05 CB " << 11 << 6;
        QTest::newRow("offsets") << registerRead(7, FirstParameter, ParameterCount)
                                 << "07 03 00 05 00 04 54 6E " << 13 << 8;
        // A start above 255 shows that the high byte is sent too, and sent first.
        QTest::newRow("register past a byte")
            << registerRead(1, 0x0102, 0x0001) << "01 03 01 02 00 01 24 36 " << 7 << 2;
        // The optional last argument replaces function 03; the expected reply keeps the same
        // shape.
        QTest::newRow("window's function code")
            << registerRead(2, 0, 3, 0x04) << "02 04 00 00 00 03 B0 38 " << 11 << 6;
        // Parameter row 0 is written to register 0A05, and the reply is six bytes long.
        QTest::newRow("parameter write")
            << parameterWrite(2, 0, 0x0096) << "02 06 0A 05 00 96 1A 4E " << 6 << -1;
        QTest::newRow("address read") << addressRead() << "FA 25 02 00 00 01 99 FE " << 6 << -1;
        QTest::newRow("address change")
            << addressChange(1, 9) << "01 06 0B 00 00 09 4B E8 " << 6 << -1;
    }
    void requests() {
        QFETCH(Request, request);
        QFETCH(QString, frame);
        QFETCH(int, replyLength);
        QFETCH(int, byteCount);
        QCOMPARE(sentFrameText(sealFrame(request.body())), frame);
        QCOMPARE(request.reply.length, replyLength);
        QCOMPARE(request.reply.byteCount, byteCount);
    }

    void whoMayAnswer_data() {
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("read, own station") << registerRead(5, 0, 3) << 5 << true;
        QTest::newRow("read, another") << registerRead(5, 0, 3) << 6 << false;
        QTest::newRow("address read, first") << addressRead() << int(FirstStation) << true;
        QTest::newRow("address read, last") << addressRead() << int(LastStation) << true;
        // An address read accepts any station from the first to the last, but neither 0 nor the FA
        // it was sent to.
        QTest::newRow("address read, 0") << addressRead() << 0 << false;
        QTest::newRow("address read, FA") << addressRead() << int(AddressReadStation) << false;
        // After an address change the reply may come from the old or the new address, so both are
        // accepted and a third is not.
        QTest::newRow("change, old") << addressChange(1, 9) << 1 << true;
        QTest::newRow("change, new") << addressChange(1, 9) << 9 << true;
        QTest::newRow("change, other") << addressChange(1, 9) << 2 << false;
        // The 9 is a parameter value here. It must not widen the accepted addresses as the new
        // address does in a change request.
        QTest::newRow("write, new value is no station") << parameterWrite(1, 0, 9) << 9 << false;
    }
    void whoMayAnswer() {
        QFETCH(Request, request);
        QFETCH(int, from);
        QFETCH(bool, accepted);
        QCOMPARE(request.answeredFrom(static_cast<quint8>(from)), accepted);
    }
};

QTEST_GUILESS_MAIN(TestRequestBuilder)
#include "test_request_builder.moc"
