#include "line/line.h"

#include <QCoreApplication>

namespace tlx::line {

QString lineFailureText(LineFailure failure, const QString& detail, const QString& holders) {
    switch (failure) {
    case LineFailure::None:
        return {};
    case LineFailure::Missing:
        return QCoreApplication::translate("Line", "it is not there");
    case LineFailure::NoPermission:
        return QCoreApplication::translate("Line", "no permission");
    case LineFailure::Busy:
        if (holders.isEmpty())
            return QCoreApplication::translate("Line", "it is in use by another program");
        return QCoreApplication::translate("Line", "it is in use by %1").arg(holders);
    case LineFailure::UnknownHost:
        return QCoreApplication::translate("Line", "the host name is not known");
    case LineFailure::Refused:
        return QCoreApplication::translate("Line", "the connection was refused");
    case LineFailure::Unreachable:
        return QCoreApplication::translate("Line", "the network or host is unreachable (%1)")
            .arg(detail);
    case LineFailure::TimedOut:
        return QCoreApplication::translate("Line", "no connection within a few seconds");
    case LineFailure::NoRs485:
        if (detail.isEmpty())
            return QCoreApplication::translate(
                "Line", "its driver cannot switch the RS-485 direction by RTS, which the rs485 "
                        "setting asks for");
        return QCoreApplication::translate(
                   "Line", "its driver cannot switch the RS-485 direction by RTS, which the rs485 "
                           "setting asks for (%1)")
            .arg(detail);
    case LineFailure::TlsSetup:
        return QCoreApplication::translate("Line", "TLS cannot be set up: %1").arg(detail);
    case LineFailure::ServerCertificate:
        return QCoreApplication::translate("Line",
                                           "the server's certificate failed verification: %1")
            .arg(detail);
    case LineFailure::TlsRefused:
        return QCoreApplication::translate(
                   "Line", "the server refused the TLS handshake with our certificate %1")
            .arg(detail);
    case LineFailure::Dropped:
    case LineFailure::Other:
        break;
    }
    return detail.isEmpty() ? QCoreApplication::translate("Line", "it would not open") : detail;
}

QString lineFailureName(LineFailure failure) {
    switch (failure) {
    case LineFailure::None:
        return QStringLiteral("ok");
    case LineFailure::Missing:
        return QStringLiteral("missing");
    case LineFailure::NoPermission:
        return QStringLiteral("no-permission");
    case LineFailure::Busy:
        return QStringLiteral("busy");
    case LineFailure::UnknownHost:
        return QStringLiteral("unknown-host");
    case LineFailure::Refused:
        return QStringLiteral("refused");
    case LineFailure::Unreachable:
        return QStringLiteral("unreachable");
    case LineFailure::TimedOut:
        return QStringLiteral("timed-out");
    case LineFailure::Dropped:
        return QStringLiteral("dropped");
    case LineFailure::NoRs485:
        return QStringLiteral("no-rs485");
    case LineFailure::TlsSetup:
        return QStringLiteral("tls-setup");
    case LineFailure::ServerCertificate:
        return QStringLiteral("server-certificate");
    case LineFailure::TlsRefused:
        return QStringLiteral("tls-refused");
    case LineFailure::Other:
        break;
    }
    return QStringLiteral("error");
}

} // namespace tlx::line
