#pragma once

#include "cli/exit_codes.h"
#include "cli/line_options.h"
#include "line/line.h"

#include <QList>
#include <QString>

#include <optional>

// doctor's checks, one family to a file: the port (doctor_port.cpp), the server and the
// connection (doctor_connection.cpp), the bytes that come back to a probe
// (doctor_line_bytes.cpp), the sensor at other settings (doctor_search.cpp).
namespace tlx::cli::doctor {

struct Check {
    QString key;
    bool passed = false;
    QString text;
};

struct Conclusion {
    QString key;
    QString text;
    int exitCode = Success;
};

// The checks in the order they were made, each printed as it is made unless the output is JSON.
class Checks {
public:
    explicit Checks(bool json) : json_(json) {}

    // Records the check and returns whether it passed.
    bool pass(const QString& key, bool passed, const QString& text);
    const QList<Check>& list() const { return checks_; }

private:
    bool json_;
    QList<Check> checks_;
};

// The serial port is there, this user may open it and no other program holds it: opens port.
// The conclusion when it does not open.
std::optional<Conclusion> checkPort(Checks& checks, const LineOptions& options, line::Line& port);

// The server's name resolves and the connection is made. The conclusion when it is not.
std::optional<Conclusion> checkConnection(Checks& checks, const LineOptions& options,
                                          line::Line& connection);

// The readings request on the open serial line: an echo, the sensor's reply, garbled bytes or
// silence; without a reply the sensor is searched for at the other baud rates.
Conclusion answersOnLine(Checks& checks, const LineOptions& options, line::Line& port);

// How much later than wire time and turn-around the sensor's replies arrive, over a dozen
// readings requests on the open serial line; when that is most of the time more than a few ms,
// the adapter's buffering named with its latency timer where the system shows it.
std::optional<Conclusion> checkReplyDelay(Checks& checks, const LineOptions& options,
                                          line::Line& port);

// The readings request through the server: a reply, a gateway's exception, another unit's
// reply, garbled bytes or silence.
Conclusion answersBehindServer(Checks& checks, const LineOptions& options, line::Line& connection);

// Where the sensor was found when not at the settings asked for.
struct Elsewhere {
    int baud = 0;
    int station = 0;
};

struct Search {
    std::optional<Elsewhere> found;
    std::optional<int> collidedAt; // the first baud rate where address reads came garbled
};

// The address read at every baud rate, the one asked for first: a sensor alone on the line
// answers it whatever its station.
Search searchBaudRates(Checks& checks, const LineOptions& options);

// The settings to use instead, for a sensor found elsewhere.
Conclusion elsewhere(const LineOptions& options, const Elsewhere& found);

} // namespace tlx::cli::doctor
