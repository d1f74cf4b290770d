// The time characters take on the wire, by the bits their format gives each; the engine's
// timings count a Modbus RTU character's 11 bits, rounded up.
#include "line/wire_timing.h"

#include <QtTest>

using namespace tlx::line;
using std::chrono::microseconds;

// Lets the format travel in a QVariant, which is how the data table hands each row to QFETCH.
Q_DECLARE_METATYPE(tlx::line::CharacterFormat)

class TestWireTiming : public QObject {
    Q_OBJECT

private slots:
    void wireTimeFollowsTheCharacterFormat_data() {
        QTest::addColumn<CharacterFormat>("format");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("characters");
        QTest::addColumn<qint64>("down"); // µs, rounded down
        QTest::addColumn<qint64>("up");   // µs, rounded up
        // Start bit, eight data bits and stop bit make 10 bits, so 19 characters are 190 bits: 190
        // / 9600 s is 19791.67 µs, between the two expected values.
        QTest::newRow("8N1, a readings exchange at 9600")
            << EightNoneOne << 9600 << 19 << qint64(19791) << qint64(19792);
        // 240 bits at 9600 take exactly 25 ms, so both roundings must agree; a stray fraction in
        // the result would split them.
        QTest::newRow("8N1, exact at 9600")
            << EightNoneOne << 9600 << 24 << qint64(25000) << qint64(25000);
        QTest::newRow("8N1 at 115200") << EightNoneOne << 115200 << 1 << qint64(86) << qint64(87);
        QTest::newRow("8E1 counts the parity bit")
            << CharacterFormat{8, true, 1} << 9600 << 1 << qint64(1145) << qint64(1146);
        QTest::newRow("8N2 counts the second stop bit")
            << CharacterFormat{8, false, 2} << 9600 << 1 << qint64(1145) << qint64(1146);
        // The parity bit takes the place of the eighth data bit, so the character still has 10
        // bits.
        QTest::newRow("7E1 as 8N1")
            << CharacterFormat{7, true, 1} << 9600 << 24 << qint64(25000) << qint64(25000);
        QTest::newRow("RTU character, exact at 11000")
            << RtuCharacter << 11000 << 1 << qint64(1000) << qint64(1000);
        // Without a rate there is nothing to divide by, and the expected time is zero.
        QTest::newRow("no baud rate") << EightNoneOne << 0 << 19 << qint64(0) << qint64(0);
    }
    void wireTimeFollowsTheCharacterFormat() {
        QFETCH(CharacterFormat, format);
        QFETCH(int, baud);
        QFETCH(int, characters);
        QFETCH(qint64, down);
        QFETCH(qint64, up);
        // The result has to stay finer than a microsecond: one already rounded would give the same
        // floor and ceiling, and fail the rows where they differ.
        const auto time = wireTime(baud, characters, format);
        QCOMPARE(std::chrono::floor<microseconds>(time).count(), down);
        QCOMPARE(std::chrono::ceil<microseconds>(time).count(), up);
    }

    // The engine's character and gap count 11 bits whatever the port's format.
    void engineTimingsCountElevenBits_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<qint64>("character");
        QTest::addColumn<qint64>("gap");
        // 11 bits take 4583.3 µs, rounded up to 4584; the gap is 3.5 of these rounded characters,
        // 16044.
        QTest::newRow("2400") << 2400 << qint64(4584) << qint64(16044);
        QTest::newRow("9600") << 9600 << qint64(1146) << qint64(4011);
        QTest::newRow("19200") << 19200 << qint64(573) << qint64(2005);
        // 3.5 characters of 287 µs would be only 1004 µs; above 19200 baud Modbus RTU uses a fixed
        // gap of 1750 µs.
        QTest::newRow("38400: the fast lines' gap") << 38400 << qint64(287) << qint64(1750);
    }
    void engineTimingsCountElevenBits() {
        QFETCH(int, baud);
        QFETCH(qint64, character);
        QFETCH(qint64, gap);
        const WireTiming timing = serialTiming(baud);
        QCOMPARE(timing.character.count(), character);
        QCOMPARE(timing.gap.count(), gap);
        QCOMPARE(timing.silence.count(), gap);
    }
};

QTEST_GUILESS_MAIN(TestWireTiming)
#include "test_wire_timing.moc"
