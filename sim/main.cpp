/*
 * Starts the simulator: parses the options, prepares the signals, opens either TCP ports or a
 * pseudo-terminal, prints where it can be reached and hands over to SimLoop. Signal handlers only
 * set fields of the shared flags, which the loop receives together with the mask to wait with.
 * Exit code 1 means that a port, the terminal or its link could not be set up; usage errors bring
 * their own code.
 */
#include "net_server.h"
#include "options.h"
#include "pty_line.h"
#include "sim_loop.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <utility>

namespace {

tlx::sim::SignalFlags flags;

void requestStop(int) {
    flags.stop = 1;
}

void requestSwap(int) {
    flags.swap = 1;
}

void requestMuteToggle(int) {
    flags.toggleMute = 1;
}

// SIGTERM, SIGINT, SIGUSR1 (swap the sensors) and SIGUSR2 (silence some) stay blocked except
// inside ppoll, so none is missed between the flag test and the wait. Returns the mask to wait
// with.
sigset_t installSignals() {
    const std::pair<int, void (*)(int)> handlers[] = {{SIGTERM, requestStop},
                                                      {SIGINT, requestStop},
                                                      {SIGUSR1, requestSwap},
                                                      {SIGUSR2, requestMuteToggle}};
    sigset_t handled;
    sigemptyset(&handled);
    for (const auto& [signal, handler] : handlers) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        sigaddset(&handled, signal);
    }
    // This receives the mask from before the block. The four signals are then taken out of it as
    // well, in case the parent process had already blocked them; otherwise they could not
    // interrupt the wait.
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &handled, &waitMask);
    for (const auto& [signal, handler] : handlers)
        sigdelset(&waitMask, signal);
    return waitMask;
}

} // namespace

int main(int argc, char** argv) {
    // For the argument list and the program name in the usage text; no Qt event loop runs.
    const QCoreApplication app(argc, argv);
    const tlx::sim::ParsedOptions parsed = tlx::sim::parseOptions(app.arguments());
    if (!parsed.options) {
        std::fprintf(parsed.exitCode == 0 ? stdout : stderr, "%s\n",
                     parsed.message.toLocal8Bit().constData());
        return parsed.exitCode;
    }
    const tlx::sim::SimOptions& options = *parsed.options;

    // Done before anything is opened: a SIGTERM during set-up then stays pending instead of ending
    // the process at once, so destructors can still remove the link.
    const sigset_t waitMask = installSignals();
    if (options.listening()) {
        tlx::sim::NetServer net;
        QString error;
        if (options.listenTcp >= 0)
            error = net.listen(tlx::sim::Wire::Mbap, options.bind,
                               static_cast<quint16>(options.listenTcp));
        if (error.isEmpty() && options.listenRtuOverTcp >= 0)
            error = net.listen(tlx::sim::Wire::Rtu, options.bind,
                               static_cast<quint16>(options.listenRtuOverTcp));
        if (!error.isEmpty()) {
            std::fprintf(stderr, "tlx3097-sim: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        for (const QString& url : net.urls())
            std::printf("%s\n", url.toLocal8Bit().constData());
        // Standard output is block-buffered on a pipe, so without the flush a program waiting for
        // the URLs would not see them yet.
        std::fflush(stdout);
        tlx::sim::SimLoop loop(options, nullptr, &net);
        return loop.run(flags, waitMask);
    }

    // Declared before the loop, which gets a pointer to it, so that it is destroyed after the
    // loop.
    tlx::sim::PtyLine line;
    QString error = line.open();
    if (error.isEmpty() && !options.link.isEmpty())
        error = line.link(options.link);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tlx3097-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", line.devicePath().toLocal8Bit().constData());
    std::fflush(stdout);

    tlx::sim::SimLoop loop(options, &line, nullptr);
    return loop.run(flags, waitMask);
}
