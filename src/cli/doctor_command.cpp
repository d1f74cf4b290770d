// doctor: why a sensor does not answer, found the way a technician would look: the port or the
// connection first, then what comes back on the line, then the sensor at other settings.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/doctor.h"
#include "cli/line_session.h"
#include "platform/signal_watch.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tlx::cli {
namespace {

using doctor::Check;
using doctor::Conclusion;

// A bare line, not a session: the strict master would take the bytes the probe is to judge.
Conclusion diagnose(doctor::Checks& checks, const LineOptions& options) {
    line::LineSettings settings = lineSettings(options);
    settings.examine = true;
    line::Line line(options.endpoint, settings);
    if (options.networked()) {
        if (auto failed = doctor::checkConnection(checks, options, line))
            return *failed;
        return doctor::answersBehindServer(checks, options, line);
    }
    if (auto failed = doctor::checkPort(checks, options, line))
        return *failed;
    return doctor::answersOnLine(checks, options, line);
}

} // namespace

namespace doctor {

bool Checks::pass(const QString& key, bool passed, const QString& text) {
    checks_.append({key, passed, text});
    if (!json_)
        printResult(QStringLiteral("%1 %2").arg(
            passed ? QStringLiteral("[ok]  ") : QStringLiteral("[fail]"), text));
    return passed;
}

} // namespace doctor

int runDoctor(const CommandContext& context) {
    doctor::Checks checks(context.line.json);
    Conclusion conclusion = diagnose(checks, context.line);
    if (platform::stopRequested())
        conclusion = {QStringLiteral("interrupted"),
                      Cli::tr("Stopped by %1 before the checks were done.")
                          .arg(platform::SignalWatch::instance()->signalName()),
                      Interrupted};
    if (context.line.json) {
        QJsonArray list;
        for (const Check& check : checks.list())
            list.append(QJsonObject{{QStringLiteral("check"), check.key},
                                    {QStringLiteral("passed"), check.passed},
                                    {QStringLiteral("text"), check.text}});
        QJsonObject result{{QStringLiteral("checks"), list},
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
