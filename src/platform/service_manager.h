#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The system's service manager, where the monitor registers itself as a service: Windows'
// Service Control Manager. Elsewhere the system's own files register it (systemd's unit) and
// none of this is offered.
namespace tlx::platform {

// Whether this system has a service manager the monitor registers itself with.
bool serviceManagerOffered();

// What a change of the registration did, or why it could not: one line for the user.
struct ServiceChange {
    bool ok = false;
    QString text;
};

// Registers the service (tlx3097-monitor, "TLX3097 Monitor", started with the system) running
// this program with the arguments, or gives a registered one this command line.
ServiceChange installService(const QStringList& arguments);
// Stops the service when it runs and removes its registration.
ServiceChange uninstallService();

// Whether the service manager runs this program, since ServiceRun::begin.
bool runningAsService();

// The manager's side of a run: its thread, the status reported.
struct ServiceDispatcher;

// The program as the service while the service manager runs it: the manager's dispatcher on a
// thread of its own, the states reported as they are (a pending start, running, a pending stop,
// stopped with the program's exit code), and the manager's stop request as a Qt signal.
class ServiceRun : public QObject {
    Q_OBJECT
public:
    explicit ServiceRun(QObject* parent = nullptr);
    // A run not yet reported stopped is reported stopped without an exit code.
    ~ServiceRun() override;

    // Connects to the service manager and reports a pending start. Returns why it cannot (the
    // manager did not start this program), or an empty text.
    QString begin();
    // Started: the service manager may stop it from now on.
    void running();
    // Ended with the program's exit code (0: none): the service manager sees it stopped.
    void stopped(int exitCode);

signals:
    // The service manager asked the service to stop (or the system shuts down): delivered on the
    // event loop, whichever thread it came from.
    void stopRequested();

private:
    std::unique_ptr<ServiceDispatcher> dispatcher_;
};

} // namespace tlx::platform
