/*
 * Checks how raw 16-bit sensor words become text, a number and a ratio. Each _data slot fills a
 * table and Qt Test runs the slot of the same name once per row, so a new case is a new row with
 * its columns in order. Readings and offsets have separate tables because their sign rules part at
 * one word: 0x8000 is -327.68 as a temperature but 327.68 as an offset.
 */
#include "sensor/values.h"

#include <QTest>

using namespace tlx::sensor;

// The one rule from the sensor's words to every output: text, a number of the unit, a ratio.
class TestValues : public QObject {
    Q_OBJECT

private slots:
    void readingsFromWords_data();
    void readingsFromWords();
    void offsetsFollowTheirSignRule_data();
    void offsetsFollowTheirSignRule();
};

void TestValues::readingsFromWords_data() {
    QTest::addColumn<quint16>("temperatureWord");
    QTest::addColumn<quint16>("humidityWord");
    QTest::addColumn<quint16>("illuminanceWord");
    QTest::addColumn<QString>("temperature"); // as text
    QTest::addColumn<double>("celsius");
    QTest::addColumn<QString>("humidity");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("illuminance");

    QTest::newRow("zero") << quint16(0) << quint16(0) << quint16(0) << "0.00" << 0.0 << "0.00"
                          << 0.0 << 0;
    QTest::newRow("fractional") << quint16(2137) << quint16(4450) << quint16(120) << "21.37"
                                << 21.37 << "44.50" << 0.445 << 120;
    // The ratio divides by 10000 where the plain number divides by 100: a humidity word of 1 is
    // 0.01 percent, or 0.0001.
    QTest::newRow("one hundredth")
        << quint16(1) << quint16(1) << quint16(1) << "0.01" << 0.01 << "0.01" << 0.0001 << 1;
    // 0xFFFB is 65531, and 65531 - 65536 = -5 hundredths. The whole part is zero, so the text must
    // not take its minus sign from there.
    QTest::newRow("below zero: a word above 32767")
        << quint16(0xFFFB) << quint16(9999) << quint16(7) << "-0.05" << -0.05 << "99.99" << 0.9999
        << 7;
    QTest::newRow("-4.50") << quint16(0xFE3E) << quint16(4025) << quint16(100) << "-4.50" << -4.5
                           << "40.25" << 0.4025 << 100;
    QTest::newRow("largest positive word") << quint16(0x7FFF) << quint16(0x7FFF) << quint16(0x7FFF)
                                           << "327.67" << 327.67 << "327.67" << 3.2767 << 32767;
    // Only the temperature wraps: 32768 - 65536 = -32768. The other two stay at 32768, which a
    // signed 16-bit field could not hold.
    QTest::newRow("smallest negative word") << quint16(0x8000) << quint16(0x8000) << quint16(0x8000)
                                            << "-327.68" << -327.68 << "327.68" << 3.2768 << 32768;
    QTest::newRow("every bit: humidity and illuminance unsigned")
        << quint16(0xFFFF) << quint16(0xFFFF) << quint16(0xFFFF) << "-0.01" << -0.01 << "655.35"
        << 6.5535 << 65535;
}

void TestValues::readingsFromWords() {
    QFETCH(quint16, temperatureWord);
    QFETCH(quint16, humidityWord);
    QFETCH(quint16, illuminanceWord);
    QFETCH(QString, temperature);
    QFETCH(double, celsius);
    QFETCH(QString, humidity);
    QFETCH(double, ratio);
    QFETCH(int, illuminance);

    // A fixed moment, so the last check can tell that the time handed in is kept as it is.
    const QDateTime taken = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const Reading reading = readingFrom({temperatureWord, humidityWord, illuminanceWord}, taken);
    QCOMPARE(hundredthsText(reading.temperature), temperature);
    QCOMPARE(fromHundredths(reading.temperature), celsius);
    QCOMPARE(hundredthsText(reading.humidity), humidity);
    QCOMPARE(ratioFromHundredths(reading.humidity), ratio);
    QCOMPARE(reading.illuminance, illuminance);
    QCOMPARE(reading.time, taken);
}

void TestValues::offsetsFollowTheirSignRule_data() {
    QTest::addColumn<quint16>("word");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("zero") << quint16(0) << "0.00" << 0.0;
    QTest::newRow("1.50") << quint16(150) << "1.50" << 1.5;
    QTest::newRow("-0.50") << quint16(0xFFCE) << "-0.50" << -0.5;
    QTest::newRow("32768 still positive") << quint16(0x8000) << "327.68" << 327.68;
    // 32769 - 65536 = -32767, so -327.68 cannot occur as an offset.
    QTest::newRow("32769 the most negative") << quint16(0x8001) << "-327.67" << -327.67;
    QTest::newRow("every bit") << quint16(0xFFFF) << "-0.01" << -0.01;
}

void TestValues::offsetsFollowTheirSignRule() {
    QFETCH(quint16, word);
    QFETCH(QString, text);
    QFETCH(double, value);

    // The same word as temperature and as humidity offset: one rule for both rows.
    const Offsets offsets = offsetsFrom({word, word});
    QCOMPARE(offsets.temperature, offsets.humidity);
    QCOMPARE(hundredthsText(offsets.temperature), text);
    QCOMPARE(fromHundredths(offsets.temperature), value);
    // Parameter 0 has to agree with the offsets on the sign of the same word, 0x8000 included.
    QCOMPARE(parameterValue(0, word), value);
    // offsetsFrom is given no time, so the field must stay invalid.
    QVERIFY(!offsets.time.isValid());
}

QTEST_GUILESS_MAIN(TestValues)
#include "test_values.moc"
