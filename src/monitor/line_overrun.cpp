/*
 * Times the rounds of a line and logs when they stay longer than its interval. The poller's
 * signals count exchanges into current_; the end of a round moves it, with its duration, into the
 * sliding window last_, whose median decides. report() sums the window and names one likely cause,
 * while reported_ holds back repeats until the line has recovered.
 */
#include "monitor/line_overrun.h"

#include "monitor/line_load.h"
#include "monitor/service_log.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tlx::monitor {
namespace {

// Beyond the wire time an exchange takes the sensor's turn-around, a few ms; more than this
// over it on average is time the replies spend somewhere on their way.
constexpr std::chrono::microseconds HeldBackFrom{5000};

QString ms(double milliseconds) {
    return QString::number(milliseconds, 'f', milliseconds < 100 ? 1 : 0);
}

double toMs(std::chrono::nanoseconds time) {
    return static_cast<double>(time.count()) / 1e6;
}

} // namespace

LineOverrun::LineOverrun(const LineConfig& line, sensor::RoundPoller& rounds, QObject* parent)
    : QObject(parent), line_(line), rounds_(rounds) {
    connect(&rounds, &sensor::RoundPoller::polled, this, [this](const sensor::StationPoll& poll) {
        // Not counted as an exchange, so a round of nothing else stays at zero and onRoundEnded
        // leaves it out.
        if (poll.result == sensor::PollResult::Disconnected)
            return;
        ++current_.exchanges;
        if (poll.result == sensor::PollResult::Timeout)
            ++current_.silent;
    });
    // Reading offsets occupies the line as well, so it counts in the average per exchange.
    connect(&rounds, &sensor::RoundPoller::offsetsRead, this, [this] { ++current_.exchanges; });
    connect(&rounds, &sensor::RoundPoller::roundEnded, this, &LineOverrun::onRoundEnded);
    // A round cut short by the line's loss says nothing about the line's pace.
    connect(&rounds, &sensor::RoundPoller::lost, this, [this] {
        // With the count back at zero, a roundEnded that follows the loss is ignored. reported_
        // stays, so an overrun already logged is not logged again after the line returns.
        current_ = {};
        last_.clear();
    });
}

void LineOverrun::onRoundEnded(std::chrono::nanoseconds duration) {
    // The exchange also empties current_ for the next round, whichever way this method returns.
    Round round = std::exchange(current_, {});
    // Each round kept has at least one exchange, so report() never divides by zero.
    if (round.exchanges == 0)
        return;
    round.duration = duration;
    last_.push_back(round);
    if (last_.size() > RoundsWatched)
        last_.pop_front();
    // No verdict before the window is full: after a loss, five counted rounds have to end first.
    if (last_.size() < RoundsWatched)
        return;
    std::vector<std::chrono::nanoseconds> durations;
    for (const Round& r : last_)
        durations.push_back(r.duration);
    // Works on a copy, as last_ must stay in the order of the rounds. Of 900, 950, 1020, 1100 and
    // 4000 ms the middle one is 1020 ms, which outlasts an interval of 1000 ms; the single 4000
    // does not matter.
    std::nth_element(durations.begin(), durations.begin() + RoundsWatched / 2, durations.end());
    const auto median = durations[RoundsWatched / 2];
    // With an interval of 1000 ms, a median above 1000 reports and one below 900 recovers; in
    // between, reported_ stays as it is.
    if (!reported_ && median > line_.interval) {
        reported_ = true;
        report(median);
    } else if (reported_ && median < line_.interval * RecoveredBelow) {
        reported_ = false;
        logLine(QStringLiteral("line %1: rounds fit the interval of %2 ms again (%3 ms)")
                    .arg(line_.name)
                    .arg(line_.interval.count())
                    .arg(ms(toMs(median))));
    }
}

void LineOverrun::report(std::chrono::nanoseconds median) const {
    Round all;
    for (const Round& r : last_) {
        all.duration += r.duration;
        all.exchanges += r.exchanges;
        all.silent += r.silent;
    }
    // Five rounds of 1100 ms with 10 exchanges each give 5500 / 50 = 110 ms.
    const auto perExchange = all.duration / all.exchanges;
    const bool networked = rounds_.link().line && rounds_.link().line->networked();
    const auto wire = exchangeWireTime(line_.baud);
    QString measured = QStringLiteral("%1 exchanges in the last %2 rounds, %3 ms each")
                           .arg(all.exchanges)
                           .arg(last_.size())
                           .arg(ms(toMs(perExchange)));
    if (!networked)
        measured += QStringLiteral(", against %1 ms of wire time").arg(ms(toMs(wire)));
    QString cause;
    // The order of the cases matters. Time-outs go first because they raise the average on any
    // line and would otherwise pass for held-back replies.
    if (all.silent > 0) {
        cause = QStringLiteral("stations that do not answer, each waiting out its time-out");
    } else if (networked) {
        cause = QStringLiteral("the time through the network and the server's serial line; "
                               "lengthen the interval or split the stations over more lines");
    } else if (perExchange > wire + HeldBackFrom) {
        // With 30 ms of wire time the limit is 35 ms: an average of 46 ms lands here as 16 ms
        // late, while 33 ms falls through to the last case, too many stations.
        cause = QStringLiteral("replies arrive about %1 ms after their wire time, as a USB "
                               "adapter's latency timer holds them back (tlx3097-cli doctor "
                               "--port %2 names it); lower the adapter's latency timer to 1 ms")
                    .arg(ms(toMs(perExchange - wire)), line_.endpoint);
    } else {
        cause = QStringLiteral("more stations than the interval allows at %1 baud; lengthen the "
                               "interval, raise the baud rate or split the stations over more "
                               "lines")
                    .arg(line_.baud);
    }
    logLine(QStringLiteral("line %1: rounds take %2 ms, longer than the interval of %3 ms (%4); "
                           "likely cause: %5")
                .arg(line_.name, ms(toMs(median)))
                .arg(line_.interval.count())
                .arg(measured, cause));
}

} // namespace tlx::monitor
