#include "platform/signal_watch.h"

#include <QMetaObject>

#include <windows.h>

// Ctrl+C, Ctrl+Break and the console's closing as stop requests. The handler runs on a thread
// of the system's own; it only queues the request for the event loop.
namespace tlx::platform {
namespace {

SignalWatch* current = nullptr;
// SIGINT's number on every system: the name the command reports.
constexpr int Interrupt = 2;

BOOL WINAPI onConsoleEvent(DWORD) {
    if (SignalWatch* watch = current)
        QMetaObject::invokeMethod(watch, "onReadable", Qt::QueuedConnection);
    return TRUE;
}

} // namespace

SignalWatch::SignalWatch(QObject* parent) : QObject(parent) {
    Q_ASSERT_X(!current, "SignalWatch", "one watch serves the whole program");
    current = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

SignalWatch::~SignalWatch() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    if (current == this)
        current = nullptr;
}

SignalWatch* SignalWatch::instance() {
    return current;
}

QString SignalWatch::signalName() const {
    return signal_ == Interrupt ? QStringLiteral("SIGINT") : QString();
}

void SignalWatch::onReadable() {
    if (signal_ == 0)
        signal_ = Interrupt;
    emit stopRequested();
}

bool stopRequested() {
    return SignalWatch::instance() && SignalWatch::instance()->requested();
}

} // namespace tlx::platform
