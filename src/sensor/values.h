#pragma once

#include <QList>
#include <QtGlobal>

// What the sensor holds, as numbers: the commands format them only where they print.
namespace tlx::sensor {

struct Readings {
    double temperature = 0; // °C
    double humidity = 0;    // %RH
    int illuminance = 0;
};

// The temperature and humidity offsets, in °C and %RH.
struct Offsets {
    double temperature = 0;
    double humidity = 0;
};

// The readings from the words of the readings block (registers 0 to 2).
Readings readingsFrom(const QList<quint16>& words);

// Calibration parameter row 0 to 3 as a number, by the rule every reader of the sensor uses:
// the offsets up to 32768 positive and negative above; each in its decimals
// (protocol::parameterDecimals).
double parameterValue(int row, quint16 word);

// True when the word reads back as the value, to the register's resolution: a value folded
// into another word (400 stored as 40000, read as -255.36) does not.
bool readsBackAs(int row, quint16 word, double value);

} // namespace tlx::sensor
