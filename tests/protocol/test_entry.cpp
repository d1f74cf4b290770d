/*
 * Fixes which typed texts count as numbers and how they become a double, a float or a byte. The
 * readers and converters return an optional, and an empty one means the text was refused or its
 * value does not fit. The two byte conversions are fed the same texts side by side, so their
 * different treatment of fractions shows in one table.
 */
#include "protocol/entry.h"

#include <QTest>

#include <optional>

using namespace tlx::protocol;

// Lets Qt Test hold this type in a table column and fetch it again.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {
// Widens the byte so it can be compared with the int columns; an empty result stays empty.
std::optional<int> asInt(std::optional<quint8> b) {
    return b ? std::optional<int>(*b) : std::nullopt;
}
} // namespace

class TestEntry : public QObject {
    Q_OBJECT
private slots:
    void reading_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "3" << true << 3.0;
        QTest::newRow("fraction") << "2.5" << true << 2.5;
        QTest::newRow("signed") << "-0.5" << true << -0.5;
        QTest::newRow("plus") << "+5" << true << 5.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("exponent") << "1e2" << true << 100.0;
        QTest::newRow("blanks") << "  7\t" << true << 7.0;
        // Negative zero compares equal to 0.0, so this row does not check the sign.
        QTest::newRow("negative zero") << "-0" << true << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blanks only") << "   " << false << 0.0;
        QTest::newRow("text") << "abc" << false << 0.0;
        QTest::newRow("sign only") << "-" << false << 0.0;
        QTest::newRow("point only") << "." << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        // The largest double is about 1.8e308. Overflow must be refused, not turned into infinity.
        QTest::newRow("overflow") << "1e400" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        // These are digits in Unicode, but not the ASCII digits a number needs here.
        QTest::newRow("full-width") << QStringLiteral("１２") << false << 0.0;
        QTest::newRow("comma in C locale") << "3,5" << false << 0.0;
        QTest::newRow("inner blank") << "1 2" << false << 0.0;
        QTest::newRow("bare exponent") << "1e" << false << 0.0;
        QTest::newRow("control char") << QStringLiteral("1\x01") << false << 0.0;
    }
    void reading() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, value);
        const auto n = readNumber(text);
        QCOMPARE(n.has_value(), reads);
        // The optional may be read only when it holds a value; for refused texts the value column
        // is a filler.
        if (reads)
            QCOMPARE(*n, value);
    }

    void singleRange() {
        QVERIFY(readSingle("65535").has_value());
        // Fits a double but not a float, whose largest value is about 3.4e38.
        QVERIFY(!readSingle("1e39").has_value());
        QCOMPARE(*readSingle("0.135"), 0.135F);
    }

    void conversions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("floor");
        QTest::addColumn<std::optional<int>>("round");
        const std::optional<int> none;
        // Rounding sends ties to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 254.5 gives 254.
        QTest::newRow("2.5") << "2.5" << std::optional(2) << std::optional(2);
        QTest::newRow("3.5") << "3.5" << std::optional(3) << std::optional(4);
        QTest::newRow("254.5") << "254.5" << std::optional(254) << std::optional(254);
        // The range is checked after the conversion: the floor is 255 and fits, while the tie
        // rounds to 256 and does not.
        QTest::newRow("255.5") << "255.5" << std::optional(255) << none;
        // The other end of the range: the floor is -1 and is refused, while the tie rounds to 0.
        QTest::newRow("-0.5") << "-0.5" << none << std::optional(0);
        QTest::newRow("2.9") << "2.9" << std::optional(2) << std::optional(3);
        QTest::newRow("7.9") << "7.9" << std::optional(7) << std::optional(8);
        QTest::newRow("300") << "300" << none << none;
        QTest::newRow("empty") << "" << none << none;
        QTest::newRow("text") << "abc" << none << none;
    }
    void conversions() {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, floor);
        QFETCH(std::optional<int>, round);
        QCOMPARE(asInt(FloorToByte(text)), floor);
        QCOMPARE(asInt(RoundToByte(text)), round);
    }
};

QTEST_GUILESS_MAIN(TestEntry)
#include "test_entry.moc"
