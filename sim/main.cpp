#include "net_server.h"
#include "options.h"
#include "pty_line.h"
#include "sim_loop.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t swapRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

void requestSwap(int) {
    swapRequested = 1;
}

// SIGTERM, SIGINT and SIGUSR1 (swap the sensors) stay blocked except inside ppoll, so none is
// missed between the flag test and the wait. Returns the mask to wait with.
sigset_t installStopSignals() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = requestSwap;
    sigaction(SIGUSR1, &action, nullptr);

    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGUSR1);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stops, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGUSR1);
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

    const sigset_t waitMask = installStopSignals();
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
        std::fflush(stdout);
        tlx::sim::SimLoop loop(options, nullptr, &net);
        return loop.run(stopRequested, swapRequested, waitMask);
    }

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
    return loop.run(stopRequested, swapRequested, waitMask);
}
