#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tlx::platform {

// SIGTERM and SIGINT (stop) and SIGHUP (read the configuration again) as Qt signals, through a
// signalfd that the event loop watches. Make it after the QCoreApplication and before any other
// thread starts: it blocks the three signals, and threads inherit that.
class ServiceSignals : public QObject {
    Q_OBJECT
public:
    explicit ServiceSignals(QObject* parent = nullptr);
    ~ServiceSignals() override;

signals:
    void stopRequested();
    void reloadRequested();

private:
    void onReadable();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tlx::platform
