// doctor: why a sensor does not answer, found the way a technician would look.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/line_probe.h"
#include "cli/line_session.h"
#include "cli/no_arguments.h"
#include "cli/port_holders.h"
#include "modbus/line_open.h"
#include "modbus/line_timing.h"
#include "platform/port_inventory.h"
#include "platform/signal_watch.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"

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
        const QString path = line_.path;
        const QString named =
            line_.port == path ? path : QStringLiteral("%1 (%2)").arg(line_.port, path);
        if (!pass(QStringLiteral("port-exists"), platform::deviceExists(path),
                  Cli::tr("the port %1 exists").arg(named)))
            return {QStringLiteral("port-missing"),
                    Cli::tr("The port is not there. Plug in the adapter, then find its name "
                            "with: tlx3097-cli ports"),
                    PortError};
        if (!pass(QStringLiteral("permission"), !platform::accessDenied(path),
                  Cli::tr("this user may open it")))
            return {QStringLiteral("no-permission"),
                    Cli::tr("This user may not open the port. Join the dialout group: sudo "
                            "usermod -aG dialout $USER, then log in again."),
                    PortError};
        // A bare port: the strict master would take the bytes the probe is to judge.
        QSerialPort port;
        const modbus::OpenFailure failure = modbus::openLine(port, path, line_.baud);
        if (!pass(QStringLiteral("not-in-use"), failure != modbus::OpenFailure::Busy,
                  Cli::tr("no other program holds it")))
            return busy(path);
        if (failure != modbus::OpenFailure::None)
            return {QStringLiteral("cannot-open"), openFailureMessage(failure, line_.port, path),
                    PortError};
        const Conclusion conclusion = listen(port);
        if (!platform::stopRequested())
            return conclusion;
        return {QStringLiteral("interrupted"),
                Cli::tr("Stopped by %1 before the checks were done.")
                    .arg(platform::SignalWatch::instance()->signalName()),
                Interrupted};
    }

    const QList<Check>& checks() const { return checks_; }

private:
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

    Conclusion listen(QSerialPort& port) {
        using namespace protocol;
        const int station = line_.stations.first();
        const protocol::Request request =
            protocol::registerRead(station, Temperature, ReadingCount);
        const auto wait = line_.timeout ? *line_.timeout
                                        : modbus::responseTimeout(line_.baud, RequestLength,
                                                                  request.reply.length);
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
            if (session.reopen() != modbus::OpenFailure::None)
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
    if (!takesNoArguments(context, QStringLiteral("doctor")))
        return UsageError;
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
