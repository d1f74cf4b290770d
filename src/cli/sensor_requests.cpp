/*
 * Builds the body of a holding register read, high bytes first: a first of 258 becomes 0x01, 0x02.
 */
#include "cli/sensor_requests.h"

#include "exchange/protocol.h"

namespace tlx::cli {

Body registerRead(int station, int first, int count) {
    return {static_cast<quint8>(station),    protocol::ReadHoldingRegisters,
            static_cast<quint8>(first >> 8), static_cast<quint8>(first & 0xFF),
            static_cast<quint8>(count >> 8), static_cast<quint8>(count & 0xFF)};
}

} // namespace tlx::cli
