/*
 * Drives the simulated sensor's parts in memory, with no socket or serial port. Complete request
 * frames go through Slave and are checked for reply, address and register map; timed byte chunks
 * go through RequestStream; Faults and the drift function are run repeatedly and checked against
 * limits. Where a test has a namesake ending in _data, Qt Test calls that one first to fill a
 * table, then runs the test once per row, and QFETCH picks the row's columns by name.
 */
#include "drift.h"
#include "faults.h"
#include "registers.h"
#include "request_stream.h"
#include "slave.h"

#include <QtTest>

using namespace tlx::sim;
using namespace std::chrono_literals;

namespace {

// fromHex skips characters that are not hex digits, so the spaces between bytes are harmless.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// These readings are what the expected replies contain: 25.00 is stored as 2500 (09 C4), 60.00 as
// 6000 (17 70) and 100 as it stands (00 64).
Slave sensorAt(int address) {
    return Slave(initialRegisters(25.00, 60.00, 100), static_cast<quint8>(address));
}

} // namespace

class TestSimSlave : public QObject {
    Q_OBJECT

private slots:
    void answersRequests_data();
    void answersRequests();
    void followsNewAddress();
    void cutsStreamIntoRequests_data();
    void cutsStreamIntoRequests();
    void appliesFaultsAtFullRate_data();
    void appliesFaultsAtFullRate();
    void driftStaysSlowAndBounded();
};

void TestSimSlave::answersRequests_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("addressAfter");
    // A value of -1 means the request must leave all registers as they were, and changedValue is
    // then not used.
    QTest::addColumn<int>("changedRegister");
    QTest::addColumn<int>("changedValue");

    // Replies spelt out with their CRC bytes, so the checksum is checked, not recomputed.
    QTest::newRow("data query") << 1 << hex("01 03 00 00 00 03 05 CB")
                                << hex("01 03 06 09 C4 17 70 00 64 D5 B9") << 1 << -1 << 0;
    // The byte count 12 is hexadecimal: 18 data bytes for nine registers. The last register starts
    // at 27 10, which is 10000.
    QTest::newRow("all nine registers")
        << 1 << hex("01 03 00 00 00 09 85 CC")
        << hex("01 03 12 09 C4 17 70 00 64 00 00 00 00 00 00 00 00 00 00 27 10 99 23") << 1 << -1
        << 0;
    QTest::newRow("batch parameter read")
        << 1 << hex("01 03 00 05 00 04 54 08") << hex("01 03 08 00 00 00 00 00 00 27 10 8F EB") << 1
        << -1 << 0;
    QTest::newRow("last register alone")
        << 1 << hex("01 03 00 08 00 01 05 C8") << hex("01 03 02 27 10 A2 78") << 1 << -1 << 0;
    // Register number 0A05 lands in index 5 of the map, and 00 96 is 150. The reply carries
    // address, function, value and CRC but no register number, so it is six bytes long, not an
    // echo of the eight-byte request.
    QTest::newRow("temperature offset write")
        << 2 << hex("02 06 0A 05 00 96 1A 4E") << hex("02 06 00 96 61 F3") << 2 << 5 << 150;
    // FF 6A is -150 in two's complement; the map keeps the raw word.
    QTest::newRow("negative humidity offset write")
        << 2 << hex("02 06 0A 06 FF 6A AB FF") << hex("02 06 FF 6A 20 42") << 2 << 6 << 0xFF6A;
    // C3 50 is 50000, above the signed 16-bit range, and must be stored unchanged.
    QTest::newRow("scaling factor write")
        << 1 << hex("01 06 0A 08 C3 50 5B 1C") << hex("01 06 C3 50 B1 15") << 1 << 8 << 0xC350;
    // The request goes to station FA, yet the sensor at 7 answers under its own address and
    // repeats it in the value.
    QTest::newRow("address read answers any address")
        << 7 << hex("FA 25 02 00 00 01 99 FE") << hex("07 25 00 07 51 59") << 7 << -1 << 0;
    // The reply still starts with 01 although the sensor is at 3 afterwards, so the reply must be
    // built with the address held before the change.
    QTest::newRow("address change acknowledged by the old address")
        << 1 << hex("01 06 0B 00 00 03 CB EF") << hex("01 06 00 03 A1 D8") << 3 << -1 << 0;
    // The value 01 03 is echoed whole, but the new address is 3, its low byte.
    QTest::newRow("address change takes the low byte")
        << 1 << hex("01 06 0B 00 01 03 CA 7F") << hex("01 06 01 03 A0 48") << 3 << -1 << 0;
    // A refusal sets the top bit of the function code (06 becomes 86) and carries exception 03.
    // The address must stay 1, as it must for 248 (F8) in the next row.
    QTest::newRow("address 0 refused")
        << 1 << hex("01 06 0B 00 00 00 8B EE") << hex("01 86 03 02 61") << 1 << -1 << 0;
    QTest::newRow("address 248 refused")
        << 1 << hex("01 06 0B 00 00 F8 8A 6C") << hex("01 86 03 02 61") << 1 << -1 << 0;
    // An empty expected reply means silence. The last CRC byte is one too high here.
    QTest::newRow("bad CRC is ignored")
        << 1 << hex("01 03 00 00 00 03 05 CC") << QByteArray() << 1 << -1 << 0;
    QTest::newRow("other station is ignored")
        << 1 << hex("02 03 00 00 00 03 05 F8") << QByteArray() << 1 << -1 << 0;
    QTest::newRow("short frame is ignored")
        << 1 << hex("01 03 00 00 00 03 05") << QByteArray() << 1 << -1 << 0;
    QTest::newRow("function 4 is illegal")
        << 1 << hex("01 04 00 00 00 03 B0 0B") << hex("01 84 01 82 C0") << 1 << -1 << 0;
    QTest::newRow("zero registers")
        << 1 << hex("01 03 00 00 00 00 45 CA") << hex("01 83 02 C0 F1") << 1 << -1 << 0;
    // Registers 7, 8 and 9 are asked for and the map ends at 8, so the whole read is refused, not
    // shortened.
    QTest::newRow("range past register 8")
        << 1 << hex("01 03 00 07 00 03 B4 0A") << hex("01 83 02 C0 F1") << 1 << -1 << 0;
    QTest::newRow("start past register 8")
        << 1 << hex("01 03 00 09 00 01 54 08") << hex("01 83 02 C0 F1") << 1 << -1 << 0;
    // Index 5 can be written as 0A05 but not by its plain number 0005, which brings exception 02.
    QTest::newRow("write to a plain register number")
        << 1 << hex("01 06 00 05 00 96 19 A5") << hex("01 86 02 C3 A1") << 1 << -1 << 0;
}

void TestSimSlave::answersRequests() {
    QFETCH(int, address);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, addressAfter);
    QFETCH(int, changedRegister);
    QFETCH(int, changedValue);

    Slave slave = sensorAt(address);
    // Copied before the request is answered, so the comparison at the end also catches a change to
    // a register the row does not mention.
    Registers expected = slave.registers();
    if (changedRegister >= 0)
        expected[static_cast<std::size_t>(changedRegister)] = static_cast<quint16>(changedValue);

    // Compared as hex text so that a failure prints readable bytes.
    QCOMPARE(slave.answer(request).toHex(' '), reply.toHex(' '));
    QCOMPARE(slave.address(), addressAfter);
    QCOMPARE(slave.registers(), expected);
}

// Sends all requests to one Slave, because the point is the state left behind by the address
// change: silence at 1, answers at 3, and 3 reported by the address read.
void TestSimSlave::followsNewAddress() {
    Slave slave = sensorAt(1);
    QVERIFY(!slave.answer(hex("01 06 0B 00 00 03 CB EF")).isEmpty());

    QVERIFY(slave.answer(hex("01 03 00 00 00 03 05 CB")).isEmpty());
    // Three bytes are enough to show the new address, the function and a byte count of 6.
    QCOMPARE(slave.answer(hex("03 03 00 00 00 03 04 29")).left(3), hex("03 03 06"));
    QCOMPARE(slave.answer(hex("FA 25 02 00 00 01 99 FE")).at(3), '\x03');
}

void TestSimSlave::cutsStreamIntoRequests_data() {
    QTest::addColumn<QByteArrayList>("chunks");
    // Arrival time of the chunk at the same index, in milliseconds from the start; both lists need
    // the same length.
    QTest::addColumn<QList<int>>("atMs");
    QTest::addColumn<QByteArrayList>("requests");
    QTest::addColumn<int>("leftOver");

    const QByteArray query = hex("01 03 00 00 00 03 05 CB");
    const QByteArray write = hex("02 06 0A 05 00 96 1A 4E");
    QTest::newRow("whole frame") << QByteArrayList{query} << QList<int>{0} << QByteArrayList{query}
                                 << 0;
    // A pause of 10 ms still counts as one frame, while the 100 ms used further down does not.
    QTest::newRow("frame in two pieces") << QByteArrayList{query.left(3), query.mid(3)}
                                         << QList<int>{0, 10} << QByteArrayList{query} << 0;
    QTest::newRow("noise before the frame")
        << QByteArrayList{hex("FF 00 13") + query} << QList<int>{0} << QByteArrayList{query} << 0;
    QTest::newRow("two frames back to back")
        << QByteArrayList{query + write} << QList<int>{0} << QByteArrayList{query, write} << 0;
    // The eight bytes of the bad frame must be skipped without swallowing the write that follows 1
    // ms later.
    QTest::newRow("bad CRC, then a good frame")
        << QByteArrayList{hex("01 03 00 00 00 03 05 CC"), write} << QList<int>{0, 1}
        << QByteArrayList{write} << 0;
    // The gap discards the first five bytes. The three that come after it cannot form a request,
    // so they stay pending.
    QTest::newRow("partial frame dropped after an idle gap")
        << QByteArrayList{query.left(5), query.mid(5)} << QList<int>{0, 100} << QByteArrayList{}
        << 3;
    QTest::newRow("idle gap, then a new frame")
        << QByteArrayList{query.left(5), write} << QList<int>{0, 100} << QByteArrayList{write} << 0;
}

void TestSimSlave::cutsStreamIntoRequests() {
    QFETCH(QByteArrayList, chunks);
    QFETCH(QList<int>, atMs);
    QFETCH(QByteArrayList, requests);
    QFETCH(int, leftOver);

    RequestStream stream;
    // Later times are computed from this one instant and handed to push, so the idle gaps need no
    // real waiting.
    const auto t0 = RequestStream::Clock::now();
    QByteArrayList found;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // One push can yield several requests, as with two frames in a single chunk, or none while
        // a frame is incomplete.
        for (const QByteArray& r : stream.push(chunks[i], t0 + std::chrono::milliseconds(atMs[i])))
            found << r;
    }
    QCOMPARE(found, requests);
    QCOMPARE(stream.pending(), leftOver);
}

void TestSimSlave::appliesFaultsAtFullRate_data() {
    // Rates are percentages. At 0 and 100 the outcome is certain, so the test does not depend on
    // the random sequence.
    QTest::addColumn<double>("drop");
    QTest::addColumn<double>("corrupt");
    QTest::addColumn<double>("late");

    QTest::newRow("clean") << 0.0 << 0.0 << 0.0;
    QTest::newRow("drop") << 100.0 << 0.0 << 0.0;
    QTest::newRow("corrupt") << 0.0 << 100.0 << 0.0;
    QTest::newRow("late") << 0.0 << 0.0 << 100.0;
}

void TestSimSlave::appliesFaultsAtFullRate() {
    QFETCH(double, drop);
    QFETCH(double, corrupt);
    QFETCH(double, late);

    Faults faults({drop, corrupt, late, 300ms}, 7);
    const QByteArray reply = hex("01 03 06 09 C4 17 70 00 64 D5 B9");
    for (int i = 0; i < 50; ++i) {
        const Verdict v = faults.judge();
        QCOMPARE(v.drop, drop > 0);
        QCOMPARE(v.corrupt, corrupt > 0);
        QCOMPARE(v.extraDelay, late > 0 ? 300ms : 0ms);
        QByteArray bytes = reply;
        // Called in all rows, whatever the verdict, since judging and damaging are separate steps.
        // Exactly one byte must differ, and a CRC-16 detects any error confined to one byte, so
        // the check below must fail for the damaged frame.
        faults.corrupt(bytes);
        int differing = 0;
        for (qsizetype k = 0; k < bytes.size(); ++k)
            differing += bytes[k] != reply[k] ? 1 : 0;
        QCOMPARE(differing, 1);
        QVERIFY(!hasValidCrc(bytes));
    }
}

// Runs a simulated day of 86400 steps. It starts at 4990 and 9490, just under the upper limits of
// 5000 and 9500, so that the drift soon has a chance to press against them. The fixed engine seed
// makes a failure repeatable.
void TestSimSlave::driftStaysSlowAndBounded() {
    Registers r = initialRegisters(49.90, 94.90, 100);
    std::mt19937 engine(3);
    bool moved = false;
    for (int s = 0; s < 24 * 3600; ++s) {
        const Registers before = r;
        driftOneSecond(r, engine);
        // Temperature is a signed value in an unsigned word. Without signedWord, a step from 0 to
        // -1 would look like a jump of 65535.
        QVERIFY(std::abs(signedWord(r[Temperature]) - signedWord(before[Temperature])) <= 5);
        QVERIFY(std::abs(r[Humidity] - before[Humidity]) <= 20);
        QVERIFY(signedWord(r[Temperature]) >= -1000 && signedWord(r[Temperature]) <= 5000);
        QVERIFY(r[Humidity] >= 500 && r[Humidity] <= 9500);
        // Without this a drift that changed nothing would pass all the limits above.
        moved = moved || r != before;
    }
    QVERIFY(moved);
}

// The guiless main creates no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSimSlave)
#include "test_sim_slave.moc"
