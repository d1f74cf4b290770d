#pragma once

#include "faults.h"
#include "slave.h"

#include <QByteArray>
#include <QList>

#include <vector>

namespace tlx::sim {

// A sensor on the line and the baud rate it talks at; 0: whatever rate the line runs at.
struct Attached {
    Slave slave;
    int baud = 0;
};

// Every sensor wired to one RS-485 line: each answers for itself, and what the master hears is
// the sum of their replies.
class Bus {
public:
    explicit Bus(std::vector<Attached> sensors) : sensors_(std::move(sensors)) {}

    // What comes back on the line for one request sent at lineBaud (0: unknown). A sensor at
    // another rate answers with noise; two answering at once collide into bytes with a bad CRC.
    QByteArray answer(const QByteArray& request, int lineBaud, Faults& faults);

    std::vector<Attached>& sensors() { return sensors_; }

    // Sensors at these stations answer nothing, as when their wires are cut.
    void silence(const QList<int>& stations) { silent_ = stations; }

private:
    std::vector<Attached> sensors_;
    QList<int> silent_;
};

// Replies sent on top of one another, as a line that drives a 0 wherever one sender does.
QByteArray collide(const std::vector<QByteArray>& replies);

} // namespace tlx::sim
