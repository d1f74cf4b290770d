#include "platform/signal_watch.h"

#include <QMetaObject>

#include <windows.h>

// Ctrl+C, Ctrl+Break and the console's closing as stop requests. The handler runs on a thread
// of the system's own; it only queues the request for the event loop.
namespace tlx::platform {
namespace {

// SIGINT's number on every system: the name the command reports.
constexpr int Interrupt = 2;

BOOL WINAPI onConsoleEvent(DWORD) {
    if (SignalWatch* watch = SignalWatch::instance())
        QMetaObject::invokeMethod(watch, "onReadable", Qt::QueuedConnection);
    return TRUE;
}

} // namespace

SignalWatch::SignalWatch(QObject* parent) : QObject(parent) {
    becomeCurrent();
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

SignalWatch::~SignalWatch() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    stopBeingCurrent();
}

QString SignalWatch::signalName() const {
    return signal_ == Interrupt ? QStringLiteral("SIGINT") : QString();
}

void SignalWatch::onReadable() {
    if (signal_ == 0)
        signal_ = Interrupt;
    emit stopRequested();
}

} // namespace tlx::platform
