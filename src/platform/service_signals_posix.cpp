#include "platform/service_signals.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tlx::platform {

// SIGTERM and SIGINT stop, SIGHUP reads again: blocked here, which threads made later inherit, and
// read from a signalfd that the event loop watches.
ServiceSignals::ServiceSignals(QObject* parent) : QObject(parent) {
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    fd_ = ::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        // Without it the signals keep their default action: SIGTERM still ends the monitor.
        pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ServiceSignals::onReadable);
}

ServiceSignals::~ServiceSignals() {
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

void ServiceSignals::onReadable() {
    signalfd_siginfo info{};
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGHUP)
            emit reloadRequested();
        else
            emit stopRequested();
    }
}

} // namespace tlx::platform
