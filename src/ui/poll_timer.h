#pragma once

#include <QObject>
#include <QTimer>

namespace tlx {

// The polling timer: ticks only while enabled and with an interval above 0 (a QTimer with
// interval 0 would fire continuously).
class PollTimer : public QObject {
    Q_OBJECT
public:
    explicit PollTimer(QObject* parent = nullptr);

    void setInterval(int milliseconds);
    int interval() const { return interval_; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isTicking() const { return timer_.isActive(); }

signals:
    void Timer();

private:
    void update();

    QTimer timer_;
    bool enabled_ = true;
    int interval_ = 0;
};

} // namespace tlx
