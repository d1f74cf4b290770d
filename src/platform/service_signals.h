#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tlx::platform {

// The system's requests to a service, to stop or to read its configuration again, as Qt signals
// on the event loop. Make it after the QCoreApplication and before any other thread starts, so
// that no other thread takes a request. Where a system has no such requests, neither is ever
// emitted and the system's default action stays.
class ServiceSignals : public QObject {
    Q_OBJECT
public:
    explicit ServiceSignals(QObject* parent = nullptr);
    ~ServiceSignals() override;

signals:
    void stopRequested();
    void reloadRequested();

private:
    // What the requests come through: Linux's signalfd; Windows' console handler and the event
    // that requestReload sets.
    struct Source;
    std::unique_ptr<Source> source_;
};

// Asks the monitor running on this PC to read its configuration again (Windows' --reload).
// Returns why it could not, or an empty text. Where the system has a request of its own for it
// (SIGHUP), it says so.
QString requestReload();

// Ends the monitor's process with its exit code once the monitor has stopped. Windows' exit ends
// the other threads wherever they are (the system's own and Qt's among them) before the
// libraries' teardown, which can then wait for ever on a lock that such a thread held
// (libstdc++'s, on winpthreads' key lock): there the process ends without that teardown.
// Elsewhere it returns, and main returns the code.
void endProcess(int exitCode);

} // namespace tlx::platform
