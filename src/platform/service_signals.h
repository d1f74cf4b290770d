#pragma once

#include <QObject>
#include <QSocketNotifier>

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
    void onReadable();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tlx::platform
