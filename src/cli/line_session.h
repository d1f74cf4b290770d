#pragma once

#include "cli/line_options.h"
#include "line/line.h"
#include "modbus/request_queue.h"
#include "modbus/rtu_master.h"
#include "sensor/operations.h"

namespace tlx::cli {

// The open line (a serial port or a connection) and the strict master on it, for the commands
// that talk to a sensor. With --trace every frame goes to standard error.
class LineSession {
public:
    explicit LineSession(const LineOptions& options);

    // Opens the port or makes the connection; on failure prints why and returns false.
    bool open();
    // The same without a message, for quiet reopening.
    line::LineFailure reopen();

    // One transaction, waited for in a local event loop.
    modbus::Outcome exchange(const protocol::Request& request);
    // The same, for the sensor's operations.
    sensor::Transact transact() {
        return [this](const protocol::Request& request) { return exchange(request); };
    }

    // Prints the one-line reason of a failed transaction and returns its exit code: the one
    // place a transaction's status becomes an exit code.
    int reportFailure(const modbus::Outcome& outcome, int station) const;
    // The same for a write: one that may have reached the sensor says so, and how to check
    // (check: the command that reads the value back).
    int reportWriteFailure(const modbus::Outcome& outcome, int station, const QString& write,
                           const QString& check) const;
    // A write the sensor acknowledged that reads back as another value (held): says so and
    // returns its exit code.
    static int reportHoldsOther(int station, const QString& parameter, const QString& wanted,
                                const QString& held);

    const LineOptions& options() const { return options_; }
    line::Line& line() { return line_; }
    modbus::RequestQueue& queue() { return queue_; }

private:
    LineOptions options_;
    line::Line line_;
    modbus::RtuMaster master_;
    modbus::RequestQueue queue_{master_};
};

// The line's settings for the options: their baud rate, the device held for this process alone.
line::LineSettings lineSettings(const LineOptions& options);

// The exception code by its Modbus name.
QString exceptionName(quint8 code);

// What a user who may not open a port does, in every command's messages.
QString dialoutAdvice();

// The message for a port that would not open or a connection that was not made: the port, the
// failure's words (line::lineFailureText) and what to do; detail is the system's own words.
QString openFailureMessage(line::LineFailure failure, const QString& port, const QString& path,
                           const QString& detail = {});

// "COM1 (/dev/ttyUSB0)", or the path alone when the user named the path.
QString portText(const QString& port, const QString& path);

// "1 attempt", "3 attempts".
QString attemptsText(int attempts);

} // namespace tlx::cli
