/*
 * Gives each station state a fixed text, which the caller must not free.
 */
#include "monitor/station_view.h"

namespace tlx::monitor {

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
    // Reached only by a value outside the enum.
    return "unknown";
}

} // namespace tlx::monitor
