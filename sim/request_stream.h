#pragma once

#include <QByteArray>

#include <chrono>
#include <vector>

namespace tlx::sim {

// Cuts the byte stream from the line into 8-byte requests. A pty has no inter-frame gap, so
// frames are found by length and CRC: a window whose CRC fails loses its first byte and the
// search goes on; a partial frame is dropped when the line stays idle longer than the gap.
class RequestStream {
public:
    using Clock = std::chrono::steady_clock;

    explicit RequestStream(std::chrono::milliseconds idleGap = std::chrono::milliseconds(50));

    // The requests completed by bytes that arrived at now, in order.
    std::vector<QByteArray> push(const QByteArray& bytes, Clock::time_point now);

    qsizetype pending() const { return buffer_.size(); }

private:
    std::chrono::milliseconds idleGap_;
    QByteArray buffer_;
    Clock::time_point lastByte_{};
};

} // namespace tlx::sim
