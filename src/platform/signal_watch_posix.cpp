/*
 * Carries a signal from its handler to the event loop through a socket pair. onSignal() writes the
 * signal's number to one end, and the notifier on the other end calls onReadable(), which records
 * it and emits stopRequested(). The pair is shared by the whole process because a handler receives
 * no object.
 */
#include "platform/signal_watch.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tlx::platform {
namespace {

constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP};

int pairFds[2] = {-1, -1};

void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(pairFds[0], &byte, 1);
}

} // namespace

SignalWatch::SignalWatch(QObject* parent) : QObject(parent) {
    // Without the pair no handler is installed and instance() does not return this watch.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairFds) != 0)
        return;
    becomeCurrent();
    notifier_ = std::make_unique<QSocketNotifier>(pairFds[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalWatch::onReadable);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : Watched)
        ::sigaction(number, &action, nullptr);
}

SignalWatch::~SignalWatch() {
    // Default actions return first, so no later signal makes the handler write to a closed
    // descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int number : Watched)
        ::sigaction(number, &action, nullptr);
    notifier_.reset();
    for (int& fd : pairFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    stopBeingCurrent();
}

QString SignalWatch::signalName() const {
    switch (signal_) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return {};
    }
}

void SignalWatch::onReadable() {
    char bytes[16];
    const ssize_t n = ::read(pairFds[1], bytes, sizeof bytes);
    if (n <= 0)
        return;
    // The first signal keeps its place: SIGINT followed by SIGTERM still reports SIGINT. Signals
    // that arrive in one read share one emission.
    if (signal_ == 0)
        signal_ = bytes[0];
    emit stopRequested();
}

} // namespace tlx::platform
