#pragma once

#include <QtGlobal>

#include <vector>

namespace tlx::monitor::web {

// One entry of a station's history in 8 bytes: a reading in hundredths, or the start of a gap.
struct Sample {
    quint32 time = 0;       // tenths of a second since the history's epoch
    qint16 temperature = 0; // hundredths of a degree Celsius; GapMark: no reading
    quint16 humidity = 0;   // hundredths of %RH; in a gap, the StationState it began with
    static constexpr qint16 GapMark = -32768; // -327.68 °C, far below what the sensor measures

    bool isGap() const { return temperature == GapMark; }
};
static_assert(sizeof(Sample) == 8);

// The newest `capacity` samples, oldest first, their times strictly increasing. Memory grows with
// what was recorded, up to `capacity` samples, and never beyond.
class SampleRing {
public:
    explicit SampleRing(qsizetype capacity);

    // Overwrites the oldest sample when full. A time at or before the newest one's is moved just
    // after it, so that a clock stepped back never reorders the history.
    void append(Sample sample);

    qsizetype size() const { return qsizetype(samples_.size()); }
    bool isEmpty() const { return samples_.empty(); }
    const Sample& at(qsizetype i) const; // 0: the oldest
    const Sample& newest() const { return at(size() - 1); }
    qsizetype firstAfter(quint32 time) const; // index of the first sample later than time
    qsizetype allocatedBytes() const { return qsizetype(samples_.capacity() * sizeof(Sample)); }

private:
    qsizetype capacity_;
    qsizetype oldest_ = 0; // where the oldest sample is, once the ring is full
    std::vector<Sample> samples_;
};

} // namespace tlx::monitor::web
