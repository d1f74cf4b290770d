#pragma once

namespace tlx::cli {

// The program's exit status; the README lists them for scripts.
enum ExitCode {
    Success = 0,
    UsageError = 2,         // bad option, value, address or interval; nothing was sent
    PortError = 3,          // the port is missing, forbidden, busy, or went away
    NoAnswer = 4,           // the sensor did not answer within the time-out, on every attempt
    BadReply = 5,           // bad CRC, an exception, or a reply that does not fit the request
    VerificationFailed = 6, // the sensor answered the write but holds something else
    OutputError = 7,        // a result or log file, or standard output, could not be written
    Interrupted = 8,        // SIGINT, SIGTERM or SIGHUP ended the command before its end
};

} // namespace tlx::cli
