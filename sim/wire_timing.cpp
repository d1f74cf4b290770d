/*
 * Turns a byte count into line time: 16 bytes at 9600 baud give 16666 microseconds.
 */
#include "wire_timing.h"

namespace tlx::sim {

std::chrono::microseconds wireTime(int baud, qsizetype bytes) {
    if (baud <= 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(static_cast<qint64>(bytes) * 10 * 1000000 / baud);
}

} // namespace tlx::sim
