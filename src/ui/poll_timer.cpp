/*
 * Drives a QTimer from two stored settings; each setter saves its value and lets update() decide
 * whether to tick.
 */
#include "ui/poll_timer.h"

namespace tlx {

PollTimer::PollTimer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PollTimer::Timer);
}

void PollTimer::setInterval(int milliseconds) {
    interval_ = milliseconds;
    update();
}

void PollTimer::setEnabled(bool enabled) {
    enabled_ = enabled;
    update();
}

void PollTimer::update() {
    // Starting a running timer begins its period again.
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

} // namespace tlx
