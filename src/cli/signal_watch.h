#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tlx::cli {

// SIGINT and SIGTERM as a Qt signal: the handler only writes a byte to a socket pair, which the
// event loop reads, so stopping runs as ordinary code.
class SignalWatch : public QObject {
    Q_OBJECT
public:
    explicit SignalWatch(QObject* parent = nullptr);
    ~SignalWatch() override;

signals:
    void stopRequested();

private:
    void onReadable();

    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tlx::cli
