#pragma once

#include "protocol/protocol.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

// What the sensor holds, as it holds it: whole hundredths (2137 is 21.37 °C) and the
// illuminance register as it reads. Each output turns them into its own form once, where it
// writes them, by the functions below: text, a number of the unit, a ratio.
namespace tlx::sensor {

// One reading of a station.
struct Reading {
    int temperature = 0; // hundredths of °C, negative below zero
    int humidity = 0;    // hundredths of %RH
    int illuminance = 0; // the register as it reads, a whole number
    QDateTime time;      // UTC, when the reply was taken; invalid where nobody asked
};

// The temperature and humidity offsets (calibration rows 0 and 1).
struct Offsets {
    int temperature = 0; // hundredths of °C
    int humidity = 0;    // hundredths of %RH
    QDateTime time;      // UTC, when they were read; invalid where nobody asked
};

// The reading from the words of the readings block (registers 0 to 2): the temperature a
// two's complement word, the humidity and the illuminance unsigned.
inline Reading readingFrom(const QList<quint16>& words, const QDateTime& time = {}) {
    const int temperature = words.value(protocol::Temperature);
    return {temperature < 0x8000 ? temperature : temperature - 0x10000,
            words.value(protocol::Humidity), words.value(protocol::Illuminance), time};
}
// The offsets from the words of rows 0 and 1.
Offsets offsetsFrom(const QList<quint16>& words, const QDateTime& time = {});

// Hundredths as a number of their unit, for JSON and Prometheus: 2137 -> 21.37.
inline double fromHundredths(int hundredths) {
    return hundredths / 100.0;
}
// Hundredths of a percent as a ratio (0 to 1): 4450 -> 0.445.
inline double ratioFromHundredths(int hundredths) {
    return fromHundredths(hundredths) / 100.0;
}

// The longest text of hundredths: "-21474836.48".
constexpr int HundredthsTextMost = 12;
// Hundredths as text with two decimals and "." whatever the locale: 2137 -> "21.37",
// -5 -> "-0.05", 0 -> "0.00". Writes at most HundredthsTextMost characters from out and
// returns their end.
char* writeHundredths(char* out, int hundredths);
QString hundredthsText(int hundredths);

// Calibration parameter row 0 to 3 in units of its decimals (protocol::parameterScale), by the
// rule every reader of the sensor uses: the light scaling unsigned, the offsets up to 32768
// positive and negative above.
int parameterUnits(int row, quint16 word);
// The same as a number: parameterUnits over the row's scale.
double parameterValue(int row, quint16 word);

// True when the word reads back as the value, to the register's resolution: a value folded
// into another word (400 stored as 40000, read as -255.36) does not.
bool readsBackAs(int row, quint16 word, double value);

} // namespace tlx::sensor
