#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace tlx::monitor {

// The options of a system whose service manager the monitor registers itself with (Windows):
// --install-service, --uninstall-service, --reload, and --service, which the registered command
// line carries. Elsewhere none is added and none is ever set.
class ServiceCommands {
public:
    ServiceCommands();

    void addTo(QCommandLineParser& parser) const;
    // The command given, run to its end: its exit code. None: the monitor is to run.
    // config and webConfig: the options whose files an installed service takes.
    std::optional<int> run(const QCommandLineParser& parser, const QCommandLineOption& config,
                           const QCommandLineOption& webConfig) const;
    // Whether the service manager started the program (--service).
    bool asService(const QCommandLineParser& parser) const;

private:
    bool offered_;
    QCommandLineOption install_;
    QCommandLineOption uninstall_;
    QCommandLineOption reload_;
    QCommandLineOption service_;
};

} // namespace tlx::monitor
