#pragma once

#include "cli/line_options.h"
#include "modbus/line_open.h"
#include "modbus/rtu_master.h"
#include "sensor/operations.h"

#include <QSerialPort>

namespace tlx::cli {

// The open port and the strict master on it, for the commands that talk to a sensor.
class LineSession {
public:
    explicit LineSession(const LineOptions& options);

    // Opens the port; on failure prints why and returns false.
    bool open();
    // The same without a message, for quiet reopening.
    modbus::OpenFailure reopen();

    // One transaction, waited for in a local event loop.
    modbus::Outcome exchange(const protocol::Request& request);
    // The same, for the sensor's operations.
    sensor::Transact transact() {
        return [this](const protocol::Request& request) { return exchange(request); };
    }

    // Prints the one-line reason of a failed transaction and returns its exit code.
    int reportFailure(const modbus::Outcome& outcome, int station) const;
    // The same for a write: one that may have reached the sensor says so, and how to check
    // (check: the command that reads the value back).
    int reportWriteFailure(const modbus::Outcome& outcome, int station, const QString& write,
                           const QString& check) const;

    const LineOptions& options() const { return options_; }
    QSerialPort& port() { return port_; }
    modbus::RtuMaster& master() { return master_; }

private:
    LineOptions options_;
    QSerialPort port_;
    modbus::RtuMaster master_;
};

// The exception code by its Modbus name.
QString exceptionName(quint8 code);

// "1 attempt", "3 attempts".
QString attemptsText(int attempts);

// The message for a port that would not open; a busy one names the programs that hold it.
QString openFailureMessage(modbus::OpenFailure failure, const QString& port, const QString& path);

} // namespace tlx::cli
