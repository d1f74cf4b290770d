#include "monitor/station_view.h"

namespace tlx::monitor {

QString stationKey(const QString& line, int station) {
    return line + QLatin1Char('/') + QString::number(station);
}

const char* stationStateName(StationState state) {
    switch (state) {
    case StationState::Waiting:
        return "waiting";
    case StationState::Answering:
        return "answering";
    case StationState::Silent:
        return "silent";
    case StationState::LineDown:
        return "line_down";
    }
    return "unknown";
}

} // namespace tlx::monitor
