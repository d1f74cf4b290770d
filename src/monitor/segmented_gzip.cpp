#include "monitor/segmented_gzip.h"

#include "monitor/http_encoding.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

namespace tlx::monitor {

namespace {

// Past this share of changed text, compressing the whole at once costs less than the segments.
constexpr double WholeShare = 0.6;

void putLittleEndian(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>(value >> (8 * i)));
}

} // namespace

// One raw deflate stream at level 1, reset for each segment.
struct SegmentedGzip::Deflater {
    z_stream stream{};
    bool ready = false;
    QByteArray scratch;

    Deflater() {
        ready = deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready)
            deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

SegmentedGzip::SegmentedGzip() : deflater_(std::make_unique<Deflater>()) {}

SegmentedGzip::~SegmentedGzip() = default;

bool SegmentedGzip::deflateSegment(const char* text, Segment& segment) {
    z_stream& stream = deflater_->stream;
    if (!deflater_->ready || deflateReset(&stream) != Z_OK)
        return false;
    const auto size = static_cast<uLong>(segment.size);
    // A sync flush adds an empty stored block (five bytes) to the bound. Compressed into a buffer
    // kept for the purpose, and kept at its own size: the bound is ten times the usual size.
    QByteArray& scratch = deflater_->scratch;
    scratch.resize(static_cast<qsizetype>(deflateBound(&stream, size) + 16));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text + segment.begin));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(scratch.data());
    stream.avail_out = static_cast<uInt>(scratch.size());
    if (deflate(&stream, Z_SYNC_FLUSH) != Z_OK || stream.avail_in != 0 || stream.avail_out == 0)
        return false;
    segment.deflated =
        QByteArray(scratch.constData(), scratch.size() - static_cast<qsizetype>(stream.avail_out));
    segment.crc = libdeflate_crc32(0, text + segment.begin, static_cast<std::size_t>(size));
    return true;
}

QByteArray SegmentedGzip::compress(const QByteArray& text, const std::vector<qsizetype>& ends) {
    std::vector<Segment> segments;
    segments.reserve(ends.size());
    qsizetype changed = 0;
    qsizetype begin = 0;
    for (const qsizetype end : ends) {
        Segment segment{begin, end - begin, {}, 0};
        const std::size_t i = segments.size();
        const bool same =
            i < segments_.size() && segments_[i].size == segment.size &&
            std::memcmp(text.constData() + begin, previous_.constData() + segments_[i].begin,
                        static_cast<std::size_t>(segment.size)) == 0;
        if (same) {
            segment.deflated = std::move(segments_[i].deflated);
            segment.crc = segments_[i].crc;
        } else {
            changed += segment.size;
        }
        segments.push_back(std::move(segment));
        begin = end;
    }
    segments_ = std::move(segments);
    previous_ = text;
    if (static_cast<double>(changed) > WholeShare * static_cast<double>(text.size()))
        return gzip(text);

    // The gzip header (no name, no time), the segments, an empty last block, CRC-32 and size.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    uLong crc = crc32(0, nullptr, 0);
    qsizetype deflatedSize = 0;
    for (Segment& segment : segments_) {
        if (segment.deflated.isEmpty() && !deflateSegment(text.constData(), segment))
            return gzip(text);
        deflatedSize += segment.deflated.size();
    }
    out.reserve(out.size() + deflatedSize + 10);
    for (const Segment& segment : segments_) {
        out.append(segment.deflated);
        crc = crc32_combine(crc, segment.crc, static_cast<z_off_t>(segment.size));
    }
    out.append("\x03\x00", 2);
    putLittleEndian(out, static_cast<quint32>(crc));
    putLittleEndian(out, static_cast<quint32>(text.size()));
    return out;
}

} // namespace tlx::monitor
