/*
 * Carries out the service commands given on the command line: install, uninstall and reload. The
 * caller adds the options to its parser through addTo and parses before it calls run or asService.
 * The run method gives an exit code once a command is done, or nothing when the monitor itself
 * should go on. Where no service manager is offered, offered_ turns all three methods off.
 */
#include "monitor/service_commands.h"

#include "monitor/service_log.h"
#include "platform/service_manager.h"
#include "platform/service_places.h"
#include "platform/service_signals.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace tlx::monitor {
namespace {

constexpr int Failed = 1;

// The service may start in another folder, so a relative file is resolved here, against the folder
// the install command runs in.
QString absolute(const QString& file) {
    return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

// A failure goes to the log and gives 1; success goes to standard output and gives 0.
int concluded(const platform::ServiceChange& change) {
    if (!change.ok) {
        logLine(change.text);
        return Failed;
    }
    std::printf("%s\n", qPrintable(change.text));
    return 0;
}

QString spelled(const QCommandLineOption& option) {
    return QStringLiteral("--") + option.names().first();
}

// Takes a copy to set the flag on, so the member can be built in the initializer list; the parser
// still accepts the option.
QCommandLineOption hidden(QCommandLineOption option) {
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

} // namespace

ServiceCommands::ServiceCommands()
    : offered_(platform::serviceManagerOffered()),
      install_(QStringLiteral("install-service"),
               QStringLiteral("Register the Windows service tlx3097-monitor (\"TLX3097 "
                              "Monitor\", started with Windows) to run this program with "
                              "--config (default %1) and --web.config.file as given, and exit.")
                   .arg(platform::monitorPlaces(true).configFile)),
      uninstall_(QStringLiteral("uninstall-service"),
                 QStringLiteral("Stop and remove the Windows service tlx3097-monitor, and exit; "
                                "its configuration, history and log stay.")),
      reload_(QStringLiteral("reload"),
              QStringLiteral("Ask the running monitor (this session's, else the service) to "
                             "read its configuration again, and exit.")),
      service_(hidden(QCommandLineOption(
          QStringLiteral("service"),
          QStringLiteral("Run as the service that --install-service registers.")))) {}

void ServiceCommands::addTo(QCommandLineParser& parser) const {
    if (offered_)
        parser.addOptions({install_, uninstall_, reload_, service_});
}

std::optional<int> ServiceCommands::run(const QCommandLineParser& parser,
                                        const QCommandLineOption& config,
                                        const QCommandLineOption& webConfig) const {
    // The options were not added to the parser in this case, so it must not be asked about them.
    if (!offered_)
        return std::nullopt;
    // With several commands given, only the first in this order runs: install, uninstall, reload.
    if (parser.isSet(install_)) {
        // The registered arguments begin with --service, by which asService later recognises such
        // a start. Without --config the path is the one the help text shows as the default.
        QStringList arguments{spelled(service_), spelled(config),
                              parser.isSet(config) ? absolute(parser.value(config))
                                                   : platform::monitorPlaces(true).configFile};
        if (parser.isSet(webConfig))
            arguments << spelled(webConfig) << absolute(parser.value(webConfig));
        return concluded(platform::installService(arguments));
    }
    if (parser.isSet(uninstall_))
        return concluded(platform::uninstallService());
    if (parser.isSet(reload_)) {
        // An empty text means the request was made; 0 then says nothing about whether the new
        // configuration could be read.
        if (const QString why = platform::requestReload(); !why.isEmpty()) {
            logLine(QStringLiteral("cannot ask the monitor to read its configuration again: %1")
                        .arg(why));
            return Failed;
        }
        std::printf("asked the monitor to read its configuration again\n");
        return 0;
    }
    return std::nullopt;
}

bool ServiceCommands::asService(const QCommandLineParser& parser) const {
    return offered_ && parser.isSet(service_);
}

} // namespace tlx::monitor
