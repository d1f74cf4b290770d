#include "monitor/config_file.h"
#include "monitor/service.h"
#include "monitor/service_commands.h"
#include "monitor/service_log.h"
#include "platform/service_manager.h"
#include "platform/service_places.h"
#include "platform/service_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// The help text in main spells these numbers out, so a change here needs one there.
constexpr int Failed = 1;
constexpr int UsageError = 2;
constexpr int BadConfiguration = 3;

// Every error and warning of the file on standard error; true when there is no error.
bool reportErrors(const QString& path, const tlx::monitor::ConfigLoad& load) {
    for (const QString& line : tlx::monitor::configLoadText(path, load))
        tlx::monitor::logLine(line);
    return load.config.has_value();
}

QString description(bool serviceManager) {
    const QString what = QStringLiteral(
        "Polls the TLX3097 sensors of several lines, read-only, and serves their readings to "
        "Prometheus at /metrics.\n");
    if (serviceManager)
        return what + QStringLiteral(
                          "--reload reads the configuration again (a file with errors keeps the "
                          "running one); Ctrl+C, Ctrl+Break or closing the console stops it, the "
                          "Service Control Manager the service.\n"
                          "Exit codes: 0 stopped, a good --check-config or a service command "
                          "done, 1 failed (the HTTP address refused, a service command refused), "
                          "2 usage error, 3 configuration errors.");
    return what +
           QStringLiteral("SIGHUP reads the configuration again (a file with errors keeps the "
                          "running one); SIGTERM and SIGINT stop it.\n"
                          "Exit codes: 0 stopped by a signal or a good --check-config, 1 failed "
                          "(the HTTP address refused), 2 usage error, 3 configuration errors.");
}

// The monitor from the file until it is asked to stop: its exit code.
int runMonitor(const QString& path, const QString& webConfigFile,
               tlx::platform::ServiceRun& serviceRun) {
    using namespace tlx::monitor;
    using tlx::platform::ServiceRun;
    using tlx::platform::ServiceSignals;
    // Before the monitor's threads start, so that every thread leaves the signals to the event
    // loop.
    ServiceSignals serviceSignals;
    const ConfigLoad load = loadConfigFile(path, webConfigFile);
    if (!reportErrors(path, load))
        return BadConfiguration;

    Service service(path, webConfigFile);
    if (!service.start(*load.config))
        return Failed;
    QObject::connect(&serviceSignals, &ServiceSignals::reloadRequested, &service, &Service::reload);
    QObject::connect(&service, &Service::failed, qApp, [] { QCoreApplication::exit(Failed); });
    const auto stop = [] {
        logLine(QStringLiteral("stopping"));
        QCoreApplication::quit();
    };
    QObject::connect(&serviceSignals, &ServiceSignals::stopRequested, qApp, stop);
    QObject::connect(&serviceRun, &ServiceRun::stopRequested, qApp, stop);
    serviceRun.running();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    using namespace tlx::monitor;
    namespace platform = tlx::platform;
    // Qt's own event loop on every thread: each of the thousands of wake-ups a second costs less
    // than under GLib's, which no part of the monitor needs.
    qputenv("QT_NO_GLIB", "1");
    // The log on standard error even without a console window: Qt for Windows would hand it to
    // the debugger's output instead.
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tlx3097-monitor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TLX_VERSION));

    const ServiceCommands serviceCommands;
    QCommandLineParser parser;
    parser.setApplicationDescription(description(platform::serviceManagerOffered()));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("The configuration file (default %1).")
                                        .arg(platform::monitorPlaces(false).configFile),
                                    QStringLiteral("FILE"));
    const QCommandLineOption check(
        QStringLiteral("check-config"),
        QStringLiteral("Check the configuration file, report every error with its line and "
                       "column (and warn of a line whose stations cannot fit its interval), "
                       "and exit."),
        QStringLiteral("FILE"));
    const QCommandLineOption webConfig(
        QStringLiteral("web.config.file"),
        QStringLiteral("The web configuration (TLS, users, rate limit), in the format Prometheus "
                       "exporters share; in place of http.web_config."),
        QStringLiteral("FILE"));
    parser.addOptions({config, check, webConfig});
    serviceCommands.addTo(parser);
    if (!parser.parse(app.arguments())) {
        logLine(parser.errorText());
        return UsageError;
    }
    // Written here rather than by showHelp and showVersion: on Windows they open a message box
    // when the program has no console window (a service, or under wine from a terminal).
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        logLine(
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));
        return UsageError;
    }

    const QString webConfigFile =
        parser.isSet(webConfig) ? QFileInfo(parser.value(webConfig)).absoluteFilePath() : QString();
    if (parser.isSet(check)) {
        const QString path = parser.value(check);
        if (!reportErrors(path, loadConfigFile(path, webConfigFile)))
            return BadConfiguration;
        std::printf("%s: ok\n", qPrintable(path));
        return 0;
    }

    if (const std::optional<int> code = serviceCommands.run(parser, config, webConfig))
        return *code;

    // The service manager's states are reported from here, the start's failures as exit codes.
    platform::ServiceRun serviceRun;
    const bool asService = serviceCommands.asService(parser);
    if (asService) {
        if (const QString why = serviceRun.begin(); !why.isEmpty()) {
            logLine(QStringLiteral("cannot run as the service: %1").arg(why));
            return Failed;
        }
    }
    const platform::MonitorPlaces places = platform::monitorPlaces(asService);
    if (!places.logFile.isEmpty())
        logToFile(places.logFile);
    const QString path = parser.isSet(config) ? parser.value(config) : places.configFile;
    const int code = runMonitor(path, webConfigFile, serviceRun);
    serviceRun.stopped(code);
    platform::endProcess(code);
    return code;
}
