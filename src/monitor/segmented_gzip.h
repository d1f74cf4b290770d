#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

namespace tlx::monitor {

// gzip of a long text that mostly repeats the previous one, piece by piece: each segment is
// compressed on its own and ends on a byte (a sync flush), so a segment whose text is the same as
// last time keeps its compressed bytes and the pieces join into one gzip stream. When most of the
// text changed, the whole is compressed at once, which is faster per byte.
class SegmentedGzip {
public:
    SegmentedGzip();
    ~SegmentedGzip();
    SegmentedGzip(const SegmentedGzip&) = delete;
    SegmentedGzip& operator=(const SegmentedGzip&) = delete;

    // ends: where each segment of text ends, ascending, the last at text.size(). Empty when it
    // cannot be compressed.
    QByteArray compress(const QByteArray& text, const std::vector<qsizetype>& ends);

private:
    struct Segment {
        qsizetype begin = 0;
        qsizetype size = 0;
        QByteArray deflated; // empty until compressed
        quint32 crc = 0;
    };
    struct Deflater;

    bool deflateSegment(const char* text, Segment& segment);

    std::unique_ptr<Deflater> deflater_;
    QByteArray previous_; // the text the segments were cut from
    std::vector<Segment> segments_;
};

} // namespace tlx::monitor
