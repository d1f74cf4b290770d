#include "platform/service_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tlx::platform {

struct ServiceSignals::Source {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Source() {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

// SIGTERM and SIGINT stop, SIGHUP reads again: blocked here, which threads made later inherit, and
// read from a signalfd that the event loop watches.
ServiceSignals::ServiceSignals(QObject* parent)
    : QObject(parent), source_(std::make_unique<Source>()) {
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    const int fd = ::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        // Without it the signals keep their default action: SIGTERM still ends the monitor.
        pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
        return;
    }
    source_->fd = fd;
    source_->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(source_->notifier.get(), &QSocketNotifier::activated, this, [this, fd] {
        signalfd_siginfo info{};
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            if (info.ssi_signo == SIGHUP)
                emit reloadRequested();
            else
                emit stopRequested();
        }
    });
}

ServiceSignals::~ServiceSignals() = default;

QString requestReload() {
    return QStringLiteral("SIGHUP reads the configuration again here");
}

void endProcess(int) {}

} // namespace tlx::platform
