#include "monitor/config_file.h"
#include "monitor/service.h"
#include "monitor/service_log.h"
#include "platform/service_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int Failed = 1;
constexpr int UsageError = 2;
constexpr int BadConfiguration = 3;

const char* const DefaultConfig = "/etc/tlx3097/monitor.yaml";

// Every error and warning of the file on standard error; true when there is no error.
bool reportErrors(const QString& path, const tlx::monitor::ConfigLoad& load) {
    for (const QString& line : tlx::monitor::configLoadText(path, load))
        tlx::monitor::logLine(line);
    return load.config.has_value();
}

} // namespace

int main(int argc, char** argv) {
    using namespace tlx::monitor;
    using tlx::platform::ServiceSignals;
    // Qt's own event loop on every thread: each of the thousands of wake-ups a second costs less
    // than under GLib's, which no part of the monitor needs.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    // Before any other thread starts, so that every thread leaves the signals to the event loop.
    ServiceSignals serviceSignals;
    QCoreApplication::setApplicationName(QStringLiteral("tlx3097-monitor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TLX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Polls the TLX3097 sensors of several lines, read-only, and serves their "
                       "readings to Prometheus at /metrics.\n"
                       "SIGHUP reads the configuration again (a file with errors keeps the "
                       "running one); SIGTERM and SIGINT stop it.\n"
                       "Exit codes: 0 stopped by a signal or a good --check-config, 1 failed "
                       "(the HTTP address refused), 2 usage error, 3 configuration errors."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("The configuration file (default %1).").arg(DefaultConfig),
        QStringLiteral("FILE"), QString::fromLatin1(DefaultConfig));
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

    const QString path = parser.value(config);
    const ConfigLoad load = loadConfigFile(path, webConfigFile);
    if (!reportErrors(path, load))
        return BadConfiguration;

    Service service(path, webConfigFile);
    if (!service.start(*load.config))
        return Failed;
    QObject::connect(&serviceSignals, &ServiceSignals::reloadRequested, &service, &Service::reload);
    QObject::connect(&service, &Service::failed, &app, [] { QCoreApplication::exit(Failed); });
    QObject::connect(&serviceSignals, &ServiceSignals::stopRequested, &app, [] {
        logLine(QStringLiteral("stopping"));
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
