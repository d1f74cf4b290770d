/*
 * Collects line bytes in a buffer and cuts out requests that pass the CRC, keeping an unfinished
 * tail for the next push.
 */
#include "request_stream.h"

#include "slave.h"

namespace tlx::sim {

RequestStream::RequestStream(std::chrono::milliseconds idleGap) : idleGap_(idleGap) {}

std::vector<QByteArray> RequestStream::push(const QByteArray& bytes, Clock::time_point now) {
    if (!buffer_.isEmpty() && now - lastByte_ > idleGap_)
        buffer_.clear();
    lastByte_ = now;
    buffer_.append(bytes);

    std::vector<QByteArray> requests;
    qsizetype start = 0;
    while (buffer_.size() - start >= RequestLength) {
        const QByteArray window = buffer_.mid(start, RequestLength);
        if (hasValidCrc(window)) {
            requests.push_back(window);
            start += RequestLength;
        } else {
            ++start;
        }
    }
    // Fewer than RequestLength bytes stay behind, since they may be the start of a request still
    // arriving.
    buffer_.remove(0, start);
    return requests;
}

} // namespace tlx::sim
