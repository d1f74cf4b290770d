// doctor: how long replies take to arrive once the sensor has sent them. A USB adapter holds
// what it receives until its latency timer runs out (16 ms by default for the common chips), so
// each exchange costs up to that much more than its wire time, and a line that fits its interval
// on paper no longer does.
#include "cli/cli_text.h"
#include "cli/doctor.h"
#include "cli/line_probe.h"
#include "cli/pause.h"
#include "line/wire_timing.h"
#include "modbus/line_timing.h"
#include "platform/port_details.h"
#include "platform/signal_watch.h"
#include "protocol/protocol.h"
#include "protocol/request_builder.h"

#include <algorithm>
#include <vector>

namespace tlx::cli::doctor {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int Probes = 12;
// A sensor starts its reply within a couple of ms of the request's end.
constexpr microseconds Turnaround{2000};
// More than this beyond wire time and turn-around, in most replies, is time spent in between.
constexpr microseconds HeldBackFrom{4000};

QString ms(microseconds time) {
    return QString::number(static_cast<double>(time.count()) / 1000.0, 'f', 1);
}

QString advice(microseconds late, const LineOptions& options) {
    const QString held = Cli::tr("The sensor answers, but its replies reach this computer about "
                                 "%1 ms after it finished them: the USB adapter holds what it "
                                 "receives until its latency timer runs out, which adds that "
                                 "much to every read.")
                             .arg(ms(late));
    const auto timer = platform::adapterLatencyTimer(options.path);
#ifdef Q_OS_WIN
    if (timer)
        return held + QLatin1Char(' ') +
               Cli::tr("Its latency timer is %1 ms (%2). Set it to 1 ms in the Device Manager: "
                       "the port's Properties, Port Settings, Advanced, Latency Timer; then "
                       "unplug the adapter and plug it in again.")
                   .arg(timer->milliseconds)
                   .arg(timer->where);
    return held + QLatin1Char(' ') +
           Cli::tr("Its driver shows no latency timer here: look for one in the Device Manager "
                   "(the port's Properties, Port Settings, Advanced) or the maker's own "
                   "settings, use an adapter without one, or poll fewer stations per interval.");
#else
    if (timer)
        return held + QLatin1Char(' ') +
               Cli::tr("Its latency timer is %1 ms (%2). Set it to 1 ms: echo 1 | sudo tee %2 "
                       "(until the adapter is plugged in again; a udev rule keeps it).")
                   .arg(timer->milliseconds)
                   .arg(timer->where);
    return held + QLatin1Char(' ') +
           Cli::tr("Its driver shows no latency timer: look for one in the maker's own tools, "
                   "use an adapter without one, or poll fewer stations per interval.");
#endif
}

} // namespace

std::optional<Conclusion> checkReplyDelay(Checks& checks, const LineOptions& options,
                                          line::Line& port) {
    using namespace protocol;
    const Request request = registerRead(options.stations.first(), Temperature, ReadingCount);
    const int replyLength = registerReadReplyLength(ReadingCount);
    const auto wire = std::chrono::floor<microseconds>(
        line::wireTime(options.baud, RequestLength + replyLength, line::EightNoneOne));
    const line::WireTiming timing = port.timing();
    const milliseconds wait = modbus::responseTimeout(timing, RequestLength, replyLength);
    std::vector<microseconds> late;
    for (int i = 0; i < Probes && !platform::stopRequested(); ++i) {
        // The line's frame gap first; varied pauses meet an adapter's timer at every point of
        // its period.
        pause(std::chrono::ceil<milliseconds>(timing.gap) + milliseconds((i * 7) % 17));
        if (const auto took = probe(port, request, wait, Listening::UntilReply).took)
            late.push_back(*took - wire - Turnaround);
    }
    if (late.size() < Probes / 2)
        return std::nullopt;
    std::sort(late.begin(), late.end());
    const microseconds median = std::max(microseconds(0), late[late.size() / 2]);
    if (checks.pass(QStringLiteral("reply-delay"), median <= HeldBackFrom,
                    Cli::tr("replies arrive once the sensor has sent them: %1 ms later (the "
                            "median of %2), beyond wire time and turn-around")
                        .arg(ms(median))
                        .arg(late.size())))
        return std::nullopt;
    return Conclusion{QStringLiteral("adapter-latency"), advice(median, options), Success};
}

} // namespace tlx::cli::doctor
