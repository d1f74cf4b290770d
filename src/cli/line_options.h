#pragma once

#include "line/device.h"
#include "line/endpoint.h"

#include "cli/option_check.h"

#include <QCommandLineParser>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace tlx::cli {

// The settings of the line and the output, common to the commands that talk to a sensor.
struct LineOptions {
    QString port; // as named by the user or by comm.set
    QString path; // the device it opens, or the URL it reaches
    line::Endpoint endpoint;
    int baud = 9600; // a serial line's; over the network it is the server's setting
    QList<int> stations{1};
    std::optional<std::chrono::milliseconds> timeout;
    int retries = 2;
    std::optional<std::chrono::milliseconds> pause;
    std::optional<line::Rs485> rs485; // a serial line's direction control by RTS
    bool trace = false;
    bool json = false;

    bool networked() const { return endpoint.networked(); }
};

void addLineOptions(QCommandLineParser& parser);

// Reads the options; defaults for port and baud rate come from comm.set in settingsDir.
// A station list is accepted only when manyStations is true.
Checked<LineOptions> readLineOptions(const QCommandLineParser& parser, const QString& settingsDir,
                                     bool manyStations);

// A whole number from the text, when it lies in low to high: plain digits only. The window's
// entries (protocol/entry.h, write_rules.h) floor any number, "3.7" or "1e1", as the window
// always has; a script's typo here is refused rather than floored.
std::optional<int> wholeNumber(const QString& text, int low, int high);

} // namespace tlx::cli
