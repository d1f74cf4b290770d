// doctor: the serial device server's or gateway's name and the connection to it.
#include "cli/cli_text.h"
#include "cli/doctor.h"

#include <QHostAddress>
#include <QHostInfo>

namespace tlx::cli::doctor {
namespace {

// Every branch ends in PortError, so a script sees one exit status for all of them and tells them
// apart by the key alone.
Conclusion connectionFailed(const line::Endpoint& endpoint, line::LineFailure failure,
                            const QString& detail) {
    const QString where = line::hostAndPort(endpoint);
    switch (failure) {
    case line::LineFailure::Refused:
        return {QStringLiteral("refused"),
                Cli::tr("%1 refuses the connection: nothing listens on that port. Check the "
                        "port in the server's settings (502 for Modbus TCP; a device server's "
                        "TCP server port, such as 4001) and that its TCP server mode is on.")
                    .arg(where),
                PortError};
    case line::LineFailure::TimedOut:
        return {QStringLiteral("connect-timeout"),
                Cli::tr("%1 does not answer the connection within a few seconds. Check the "
                        "address, that the server is powered, and any firewall between.")
                    .arg(where),
                PortError};
    case line::LineFailure::Unreachable:
        return {QStringLiteral("unreachable"),
                Cli::tr("%1 cannot be reached (%2). Check the network cable, the address "
                        "and that this computer is in the server's subnet.")
                    .arg(where, detail),
                PortError};
    // A failure without advice of its own is worded by lineFailureText, so a value added to
    // LineFailure later still gives a readable conclusion here.
    default:
        return {
            QStringLiteral("cannot-connect"),
            Cli::tr("Cannot connect to %1: %2.").arg(where, line::lineFailureText(failure, detail)),
            PortError};
    }
}

} // namespace

// Nothing returned means the connection stands and the caller may probe over it at once; a
// conclusion ends the diagnosis before any request is sent.
std::optional<Conclusion> checkConnection(Checks& checks, const LineOptions& options,
                                          line::Line& connection) {
    const line::Endpoint& endpoint = options.endpoint;
    if (QHostAddress literal; !literal.setAddress(endpoint.host)) {
        // fromName blocks until the lookup ends. Both tests below are needed: a name counts as
        // resolved only with no error and at least one address.
        const QHostInfo info = QHostInfo::fromName(endpoint.host);
        if (!checks.pass(QStringLiteral("name-resolves"),
                         info.error() == QHostInfo::NoError && !info.addresses().isEmpty(),
                         Cli::tr("the name %1 resolves").arg(endpoint.host)))
            return Conclusion{QStringLiteral("unknown-host"),
                              Cli::tr("The name %1 is not known. Check its spelling and the DNS "
                                      "settings, or give the server's IP address.")
                                  .arg(endpoint.host),
                              PortError};
    }
    // The outcome is kept so that the check is recorded either way; failure() and failureDetail()
    // are asked only after a failed attempt.
    const bool connected = connection.openAndWait();
    if (!checks.pass(QStringLiteral("connects"), connected,
                     Cli::tr("a connection to %1 is made").arg(line::hostAndPort(endpoint))))
        return connectionFailed(endpoint, connection.failure(), connection.failureDetail());
    return std::nullopt;
}

} // namespace tlx::cli::doctor
