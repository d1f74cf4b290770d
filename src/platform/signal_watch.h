#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tlx::platform {

// SIGINT, SIGTERM and SIGHUP as a Qt signal: the handler only writes a byte to a socket pair,
// which the event loop reads, so stopping runs as ordinary code. One watch serves the whole
// program; every wait of a command ends when it fires.
class SignalWatch : public QObject {
    Q_OBJECT
public:
    explicit SignalWatch(QObject* parent = nullptr);
    ~SignalWatch() override;

    // The program's watch, while one exists.
    static SignalWatch* instance();

    bool requested() const { return signal_ != 0; }
    // "SIGINT", "SIGTERM" or "SIGHUP": the first signal that came.
    QString signalName() const;

signals:
    void stopRequested();

private:
    // The program's one watch: instance() answers with it until it is destroyed.
    void becomeCurrent();
    void stopBeingCurrent();

    // Invokable: Windows queues a stop request from a thread of its own.
    Q_INVOKABLE void onReadable();

    std::unique_ptr<QSocketNotifier> notifier_;
    int signal_ = 0;
};

// True once a stop was asked for.
bool stopRequested();

// Connects the watch's signal to the slot, when there is a watch.
template <typename Receiver, typename Slot> void onStop(Receiver* context, Slot slot) {
    if (SignalWatch* watch = SignalWatch::instance())
        QObject::connect(watch, &SignalWatch::stopRequested, context, slot);
}

} // namespace tlx::platform
