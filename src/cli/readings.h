#pragma once

#include "cli/line_session.h"

#include <QString>

namespace tlx::cli {

// The readings as the command line prints them, with "." as the decimal point.
struct Readings {
    QString temperature; // °C
    QString humidity;    // %RH
    QString illuminance;
};

// One read of the readings block at station; readings is filled when the outcome is Ok.
modbus::Outcome readReadings(LineSession& session, int station, Readings& readings);

struct Offsets {
    QString temperature;
    QString humidity;
};

// The temperature and humidity offsets of the sensor at station.
modbus::Outcome readOffsets(LineSession& session, int station, Offsets& offsets);

} // namespace tlx::cli
