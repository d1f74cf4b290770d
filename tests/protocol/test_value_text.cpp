/*
 * Checks how raw 16-bit register words are turned into display text. One table serves several
 * formatters, with the form column choosing which is called, so the same word can be compared
 * under different sign rules. The decimal separator is passed in by the caller; a second test uses
 * a comma.
 */
#include "protocol/value_text.h"

#include <QTest>

using namespace tlx::protocol;

class TestValueText : public QObject {
    Q_OBJECT
private slots:
    void texts_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("two 2500") << "two" << 2500 << "25.00";
        QTest::newRow("two 5") << "two" << 5 << "0.05";
        QTest::newRow("two 0") << "two" << 0 << "0.00";
        // Read as unsigned here, so the top bit does not make it negative.
        QTest::newRow("two 32768") << "two" << 32768 << "327.68";
        QTest::newRow("four 10000") << "four" << 10000 << "1.0000";
        QTest::newRow("four 65535") << "four" << 65535 << "6.5535";
        QTest::newRow("four 0") << "four" << 0 << "0.0000";
        QTest::newRow("int 100") << "int" << 100 << "100";
        QTest::newRow("signed 50") << "signed" << 50 << "0.50";
        // Under this rule 32768 is still positive. The next word, 32769, is the first negative
        // one: 32769 - 65536 = -32767.
        QTest::newRow("signed 32768") << "signed" << 32768 << "327.68";
        QTest::newRow("signed 32769") << "signed" << 32769 << "-327.67";
        // 65486 - 65536 = -50. Negative values drop trailing zeros, giving -0.5, while the
        // positive 50 above keeps both decimals.
        QTest::newRow("signed 65486") << "signed" << 65486 << "-0.5";
        QTest::newRow("signed 65336") << "signed" << 65336 << "-2";
        QTest::newRow("signed 65535") << "signed" << 65535 << "-0.01";
        QTest::newRow("signed 65426") << "signed" << 65426 << "-1.1";
        QTest::newRow("temperature 0xFF9C") << "temp" << 0xFF9C << "-1.00";
        // Ordinary two's complement: the word that gives 327.68 under the signed rule is -327.68
        // as a temperature.
        QTest::newRow("temperature 0x8000") << "temp" << 0x8000 << "-327.68";
        QTest::newRow("temperature 2500") << "temp" << 2500 << "25.00";
    }
    void texts() {
        QFETCH(QString, form);
        QFETCH(int, v);
        QFETCH(QString, text);
        const auto w = static_cast<quint16>(v);
        const QString sep = QStringLiteral(".");
        // A form that matches none of the names, such as temp, falls through to signedHundredths.
        const QString got = form == "two"      ? twoDecimals(w, sep)
                            : form == "four"   ? fixedDecimals(w, 4, sep)
                            : form == "int"    ? integerText(w)
                            : form == "signed" ? signedRuleText(w, sep)
                                               : signedHundredths(w, sep);
        QCOMPARE(got, text);
    }

    void systemSeparator() {
        // The separator must also be used on the path that drops trailing zeros.
        QCOMPARE(signedRuleText(65486, QStringLiteral(",")), QStringLiteral("-0,5"));
        QCOMPARE(fixedDecimals(10000, 4, QStringLiteral(",")), QStringLiteral("1,0000"));
    }
};

QTEST_GUILESS_MAIN(TestValueText)
#include "test_value_text.moc"
