// doctor: why a sensor does not answer, found the way a technician would look.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/line_probe.h"
#include "cli/line_session.h"
#include "cli/port_holders.h"
#include "line/mbap.h"
#include "modbus/line_timing.h"
#include "platform/port_inventory.h"
#include "platform/signal_watch.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace tlx::cli {
namespace {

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

// Where the sensor was found when not at the settings asked for.
struct Elsewhere {
    int baud = 0;
    int station = 0;
};

class Doctor {
public:
    explicit Doctor(const LineOptions& line) : line_(line) {}

    Conclusion run() {
        const Conclusion conclusion = line_.networked() ? throughNetwork() : onSerialLine();
        if (!platform::stopRequested())
            return conclusion;
        return {QStringLiteral("interrupted"),
                Cli::tr("Stopped by %1 before the checks were done.")
                    .arg(platform::SignalWatch::instance()->signalName()),
                Interrupted};
    }

    const QList<Check>& checks() const { return checks_; }

private:
    Conclusion onSerialLine() {
        const QString path = line_.path;
        const QString named = portText(line_.port, path);
        if (!pass(QStringLiteral("port-exists"), platform::deviceExists(path),
                  Cli::tr("the port %1 exists").arg(named)))
            return {QStringLiteral("port-missing"),
                    Cli::tr("The port is not there. Plug in the adapter, then find its name "
                            "with: tlx3097-cli ports"),
                    PortError};
        if (!pass(QStringLiteral("permission"), !platform::accessDenied(path),
                  Cli::tr("this user may open it")))
            return {QStringLiteral("no-permission"),
                    Cli::tr("This user may not open the port.") + QLatin1Char(' ') +
                        dialoutAdvice(),
                    PortError};
        // A bare line: the strict master would take the bytes the probe is to judge.
        line::Line port(line_.endpoint, lineSettings());
        const line::LineFailure failure = port.open() ? line::LineFailure::None : port.failure();
        if (!pass(QStringLiteral("not-in-use"), failure != line::LineFailure::Busy,
                  Cli::tr("no other program holds it")))
            return busy(path);
        if (failure != line::LineFailure::None)
            return {QStringLiteral("cannot-open"), openFailureMessage(failure, line_.port, path),
                    PortError};
        return listen(port);
    }

    line::LineSettings lineSettings() const {
        line::LineSettings settings;
        settings.baud = line_.baud;
        settings.exclusive = true;
        return settings;
    }

    std::chrono::milliseconds probeWait() const {
        using namespace protocol;
        if (line_.timeout)
            return *line_.timeout;
        if (line_.networked())
            return modbus::NetworkResponseTimeout;
        return modbus::responseTimeout(line_.baud, RequestLength,
                                       registerReadReplyLength(ReadingCount));
    }

    // Through a serial device server or a gateway: the name, the connection, then whether
    // anything answers behind it.
    Conclusion throughNetwork() {
        const line::Endpoint& endpoint = line_.endpoint;
        const QString where = line::hostAndPort(endpoint);
        if (QHostAddress literal; !literal.setAddress(endpoint.host)) {
            const QHostInfo info = QHostInfo::fromName(endpoint.host);
            if (!pass(QStringLiteral("name-resolves"),
                      info.error() == QHostInfo::NoError && !info.addresses().isEmpty(),
                      Cli::tr("the name %1 resolves").arg(endpoint.host)))
                return {QStringLiteral("unknown-host"),
                        Cli::tr("The name %1 is not known. Check its spelling and the DNS "
                                "settings, or give the server's IP address.")
                            .arg(endpoint.host),
                        PortError};
        }
        line::Line connection(endpoint, lineSettings());
        const bool connected = connection.openAndWait();
        if (!pass(QStringLiteral("connects"), connected,
                  Cli::tr("a connection to %1 is made").arg(where)))
            return connectionFailed(connection.failure(), connection.failureDetail());
        return answersBehind(connection);
    }

    Conclusion connectionFailed(line::LineFailure failure, const QString& detail) const {
        const QString where = line::hostAndPort(line_.endpoint);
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
        default:
            return {QStringLiteral("cannot-connect"),
                    Cli::tr("Cannot connect to %1: %2.").arg(where, detail), PortError};
        }
    }

    Conclusion answersBehind(line::Line& connection) {
        using namespace protocol;
        const int station = line_.stations.first();
        const protocol::Request request =
            protocol::registerRead(station, Temperature, ReadingCount);
        ProbeResult heard;
        for (int attempt = 0;
             attempt <= line_.retries && !heard.reply && !platform::stopRequested(); ++attempt) {
            const ProbeResult one = probe(connection, request, probeWait());
            heard.reply = one.reply;
            heard.exceptionCode = one.exceptionCode;
            heard.other += one.other;
        }
        const QString server = line_.path;
        if (heard.exceptionCode == line::GatewayTargetFailed ||
            heard.exceptionCode == line::GatewayPathUnavailable) {
            const bool noAnswer = heard.exceptionCode == line::GatewayTargetFailed;
            pass(QStringLiteral("answer"), false,
                 Cli::tr("station %1 answers: the gateway reports exception %2 (%3)")
                     .arg(station)
                     .arg(*heard.exceptionCode)
                     .arg(exceptionName(*heard.exceptionCode)));
            if (noAnswer)
                return {QStringLiteral("gateway-no-answer"),
                        Cli::tr("The gateway works, but the sensor behind it does not answer. "
                                "Check the gateway's serial settings (the sensor's baud rate, "
                                "8N1), the RS-485 wiring (A to A, B to B) and the station."),
                        NoAnswer};
            return {QStringLiteral("gateway-no-path"),
                    Cli::tr("The gateway has no path to unit id %1. Check how it routes unit ids "
                            "to its serial ports.")
                        .arg(station),
                    PortError};
        }
        if (pass(QStringLiteral("answer"), heard.reply,
                 Cli::tr("station %1 answers through %2").arg(station).arg(server)))
            return {QStringLiteral("ok"),
                    Cli::tr("The sensor answers: nothing is wrong with the line or these "
                            "settings."),
                    Success};
        if (hasValidCrc(heard.other) && heard.other.size() >= 4) {
            const int other = static_cast<quint8>(heard.other[0]);
            pass(QStringLiteral("other-unit"), false,
                 Cli::tr("a reply comes from unit id %1, not %2").arg(other).arg(station));
            return {QStringLiteral("other-unit"),
                    Cli::tr("A reply comes from unit id %1 instead of %2. Use --address %1, or "
                            "check how the server maps unit ids.")
                        .arg(other)
                        .arg(station),
                    NoAnswer};
        }
        if (!heard.other.isEmpty()) {
            pass(QStringLiteral("garbled"), false,
                 Cli::tr("%1 bytes arrive that form no valid reply").arg(heard.other.size()));
            return {QStringLiteral("garbled"),
                    Cli::tr("Bytes arrive through the server but never form a valid reply. "
                            "Check the server's serial settings (the sensor's baud rate, 8N1) "
                            "and swap the A and B wires."),
                    BadReply};
        }
        pass(QStringLiteral("silent"), false, Cli::tr("anything at all arrives"));
        return {QStringLiteral("silent"),
                Cli::tr("The connection is made but nothing answers behind it: look at the "
                        "server's serial side. Check its baud rate setting (the sensor's rate, "
                        "8N1), the RS-485 wiring (A to A, B to B) and the station."),
                NoAnswer};
    }

    bool pass(const QString& key, bool passed, const QString& text) {
        checks_.append({key, passed, text});
        printCheck(checks_.last());
        return passed;
    }

    void printCheck(const Check& check) const {
        if (!line_.json)
            printResult(QStringLiteral("%1 %2").arg(
                check.passed ? QStringLiteral("[ok]  ") : QStringLiteral("[fail]"), check.text));
    }

    Conclusion busy(const QString& path) {
        const QList<PortHolder> holders = portHolders(path);
        if (holders.isEmpty())
            return {QStringLiteral("busy"),
                    Cli::tr("Another program holds the port. Close it (the window tool, a "
                            "terminal program) and try again."),
                    PortError};
        QString text = Cli::tr("%1 holds the port. Close it, or stop it: kill %2.")
                           .arg(holderList(holders))
                           .arg(holders.first().pid);
        if (holders.first().name == QLatin1String("brltty"))
            text += QLatin1Char(' ') +
                    Cli::tr("brltty is a braille display service that takes USB serial adapters; "
                            "without a braille display remove it: sudo apt remove brltty");
        return {QStringLiteral("busy"), text, PortError};
    }

    Conclusion listen(line::Line& port) {
        using namespace protocol;
        const int station = line_.stations.first();
        const protocol::Request request =
            protocol::registerRead(station, Temperature, ReadingCount);
        const auto wait = probeWait();
        ProbeResult heard;
        for (int attempt = 0;
             attempt <= line_.retries && !heard.reply && !platform::stopRequested(); ++attempt) {
            const ProbeResult one = probe(port, request, wait);
            heard.echo = heard.echo || one.echo;
            heard.reply = one.reply;
            heard.other += one.other;
        }
        pass(QStringLiteral("no-echo"), !heard.echo,
             Cli::tr("our own request does not come back to us"));
        if (pass(QStringLiteral("answer"), heard.reply,
                 Cli::tr("station %1 answers at %2 baud").arg(station).arg(line_.baud)))
            return {QStringLiteral("ok"),
                    heard.echo ? Cli::tr("The sensor answers. The adapter echoes each request; "
                                         "this program skips the echo, other tools may not.")
                               : Cli::tr("The sensor answers: nothing is wrong with the line or "
                                         "these settings."),
                    Success};
        if (!heard.other.isEmpty())
            pass(QStringLiteral("garbled"), false,
                 Cli::tr("%1 bytes arrive that form no valid reply").arg(heard.other.size()));
        else if (!heard.echo)
            pass(QStringLiteral("silent"), false, Cli::tr("anything at all arrives"));
        port.close();
        const auto found = search();
        // Found at the settings asked for, it answers the address read only: judged by the rest.
        if (found && (found->baud != line_.baud || found->station != station))
            return elsewhere(*found);
        if (!heard.other.isEmpty())
            return {QStringLiteral("garbled"),
                    Cli::tr("Bytes arrive but never form a valid reply, at any baud rate. Swap the "
                            "A and B wires, put a 120 ohm terminator at the far end of a long "
                            "line, and check the sensor's baud rate."),
                    BadReply};
        // The echo of the address read reads as garbled too.
        if (heard.echo)
            return {QStringLiteral("echo"),
                    Cli::tr("Only our own request comes back: the adapter echoes what it sends, "
                            "or the RS-485 line is wired back to its receiver, and no sensor "
                            "answers. Switch the adapter's echo off (or use one without), check "
                            "the wiring and the sensor's power."),
                    NoAnswer};
        if (collidedAt_)
            return {QStringLiteral("several"),
                    Cli::tr("Replies to the address read at %1 baud run into each other: several "
                            "sensors seem to be on the line, none at station %2. Find them with: "
                            "tlx3097-cli scan --baud %1")
                        .arg(*collidedAt_)
                        .arg(station),
                    NoAnswer};
        return {QStringLiteral("silent"),
                Cli::tr("Nothing arrives at any baud rate. Check the sensor's power, the wiring "
                        "(A to A, B to B), and that the adapter switches its direction by itself "
                        "(automatic send/receive control)."),
                NoAnswer};
    }

    // The address read at every baud rate: a sensor alone on the line answers it whatever
    // its station.
    std::optional<Elsewhere> search() {
        QList<int> bauds{line_.baud};
        for (int baud : protocol::BaudRates)
            if (baud != line_.baud)
                bauds.append(baud);
        for (int baud : bauds) {
            if (platform::stopRequested())
                return std::nullopt;
            LineOptions options = line_;
            options.baud = baud;
            options.retries = 0;
            LineSession session(options);
            if (session.reopen() != line::LineFailure::None)
                return std::nullopt;
            const modbus::Outcome outcome = session.exchange(protocol::addressRead());
            if (outcome.status == modbus::Status::Ok) {
                const Elsewhere found{baud, static_cast<quint8>(outcome.reply[3])};
                pass(QStringLiteral("search"), true,
                     Cli::tr("a sensor answers at %1 baud, station %2")
                         .arg(found.baud)
                         .arg(found.station));
                return found;
            }
            // A sensor alone at another rate answers with noise too; it is found at its own.
            if (!collidedAt_ && (outcome.status == modbus::Status::BadCrc ||
                                 outcome.status == modbus::Status::BadReply))
                collidedAt_ = baud;
        }
        QStringList rates;
        for (int baud : bauds)
            rates << QString::number(baud);
        pass(QStringLiteral("search"), false,
             Cli::tr("a sensor answers the address read at %1 baud")
                 .arg(rates.join(QLatin1Char('/'))));
        return std::nullopt;
    }

    Conclusion elsewhere(const Elsewhere& found) const {
        QStringList options;
        if (found.baud != line_.baud)
            options << QStringLiteral("--baud %1").arg(found.baud);
        if (found.station != line_.stations.first())
            options << QStringLiteral("--address %1").arg(found.station);
        QString text = Cli::tr("The sensor answers at %1 baud, station %2, not at %3 baud, "
                               "station %4. Use: %5")
                           .arg(found.baud)
                           .arg(found.station)
                           .arg(line_.baud)
                           .arg(line_.stations.first())
                           .arg(options.join(QLatin1Char(' ')));
        if (found.baud != line_.baud)
            text += QLatin1Char(' ') + Cli::tr("(in the window: choose %1 in 波特率 and click "
                                               "保存设置).")
                                           .arg(found.baud);
        return {found.baud != line_.baud ? QStringLiteral("other-baud")
                                         : QStringLiteral("other-station"),
                text, NoAnswer};
    }

    const LineOptions& line_;
    QList<Check> checks_;
    std::optional<int> collidedAt_; // the first baud rate where address reads came garbled
};

} // namespace

int runDoctor(const CommandContext& context) {
    Doctor doctor(context.line);
    const Conclusion conclusion = doctor.run();
    if (context.line.json) {
        QJsonArray checks;
        for (const Check& check : doctor.checks())
            checks.append(QJsonObject{{QStringLiteral("check"), check.key},
                                      {QStringLiteral("passed"), check.passed},
                                      {QStringLiteral("text"), check.text}});
        QJsonObject result{{QStringLiteral("checks"), checks},
                           {QStringLiteral("conclusion"), conclusion.key},
                           {QStringLiteral("advice"), conclusion.text}};
        if (conclusion.exitCode != Success) {
            result.insert(QStringLiteral("error"), conclusion.text);
            result.insert(QStringLiteral("exit"), conclusion.exitCode);
        }
        printJson(result);
    } else {
        printResult(QString());
        printResult(conclusion.text);
    }
    return conclusion.exitCode;
}

} // namespace tlx::cli
