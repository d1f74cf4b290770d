/*
 * Hands SIGINT and SIGTERM to the event loop through a socket pair. The descriptors are file-wide
 * because a signal handler gets no object, so only one SignalWatch can exist at a time.
 */
#include "cli/signal_watch.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tlx::cli {
namespace {

int pairFds[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pairFds[0], &byte, 1);
}

} // namespace

SignalWatch::SignalWatch(QObject* parent) : QObject(parent) {
    // Without the pair no handler is installed, and the signals keep their previous action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairFds) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(pairFds[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalWatch::onReadable);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

SignalWatch::~SignalWatch() {
    // The default actions return first, so no handler writes to a descriptor closed below.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    notifier_.reset();
    for (int& fd : pairFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalWatch::onReadable() {
    char bytes[16];
    // One read takes up to 16 bytes, so signals close together may emit once.
    [[maybe_unused]] const ssize_t n = ::read(pairFds[1], bytes, sizeof bytes);
    emit stopRequested();
}

} // namespace tlx::cli
