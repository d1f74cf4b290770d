/*
 * Checks how a typed parameter value becomes the 16-bit word for a write. Each text passes through
 * readSingle first, so the encoder sees the float a user's entry would give, including its
 * rounding error. The row number selects the scale: 100 for rows 0 and 1, 10000 for row 3.
 */
#include "protocol/entry.h"
#include "protocol/parameter_encoding.h"

#include <QTest>

using namespace tlx::protocol;

class TestParameterEncoding : public QObject {
    Q_OBJECT
private slots:
    void workedExamples_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("word"); // -1: refused
        QTest::newRow("1.5") << "1.5" << 0 << 0x0096;
        // Negative results are sent in two's complement: -150 becomes 65536 - 150 = 65386, or
        // FF6A.
        QTest::newRow("-1.5") << "-1.5" << 0 << 0xFF6A;
        QTest::newRow("20") << "20" << 1 << 0x07D0;
        QTest::newRow("-20") << "-20" << 1 << 0xF830;
        // 0.125 is exact in binary, so 12.5 is a true tie and goes to the even 12.
        QTest::newRow("0.125 ties to even") << "0.125" << 0 << 0x000C;
        // The nearest float lies slightly above 0.135, so the result is 14.
        QTest::newRow("0.135 just above the tie") << "0.135" << 0 << 0x000E;
        QTest::newRow("-0.006") << "-0.006" << 0 << 0xFFFF;
        QTest::newRow("1 on row 3") << "1" << 3 << 0x2710;
        QTest::newRow("5 on row 3") << "5" << 3 << 0xC350;
        QTest::newRow("-1 on row 3") << "-1" << 3 << 0xD8F0;
        QTest::newRow("0") << "0" << 0 << 0x0000;
        QTest::newRow("-0") << "-0" << 0 << 0x0000;
        // -0.4 rounds to zero and must give a plain 0000, while -0.006 above rounds to -1.
        QTest::newRow("tiny negative rounds to zero") << "-0.004" << 0 << 0x0000;
        QTest::newRow("tiny negative on row 3") << "-0.00004" << 3 << 0x0000;
        // 65535 is the largest word, so positive values may use the full unsigned range; one
        // hundredth more is refused.
        QTest::newRow("655.35 fits") << "655.35" << 0 << 0xFFFF;
        QTest::newRow("655.36 does not") << "655.36" << 0 << -1;
        QTest::newRow("65535 does not fit") << "65535" << 0 << -1;
        QTest::newRow("-65535 does not fit") << "-65535" << 0 << -1;
        QTest::newRow("-655.37 does not fit") << "-655.37" << 1 << -1;
        QTest::newRow("-7 on row 3 does not fit") << "-7" << 3 << -1;
    }
    void workedExamples() {
        QFETCH(QString, value);
        QFETCH(int, row);
        QFETCH(int, word);
        const auto v = readSingle(value);
        QVERIFY(v.has_value());
        const auto encoded = encodeParameter(*v, row);
        // A real word lies between 0 and 65535, so -1 cannot be mistaken for one.
        if (word < 0) {
            QVERIFY(!encoded.has_value());
        } else {
            QVERIFY(encoded.has_value());
            QCOMPARE(int(*encoded), word);
        }
    }
};

QTEST_GUILESS_MAIN(TestParameterEncoding)
#include "test_parameter_encoding.moc"
