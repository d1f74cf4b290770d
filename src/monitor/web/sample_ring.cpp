/*
 * Stores samples in a vector that grows to the capacity and is then overwritten in a circle from
 * oldest_. at() turns an age into a place, so the search in firstAfter sees rising times wherever
 * the circle starts.
 */
#include "monitor/web/sample_ring.h"

#include <algorithm>

namespace tlx::monitor::web {

namespace {
constexpr qsizetype FirstBlock = 1024;
}

SampleRing::SampleRing(qsizetype capacity) : capacity_(std::max<qsizetype>(capacity, 1)) {}

const Sample& SampleRing::at(qsizetype i) const {
    // With four samples and oldest_ 3, at(2) is place 1. While the vector grows, oldest_ stays 0.
    return samples_[size_t((oldest_ + i) % size())];
}

void SampleRing::append(Sample sample) {
    if (!isEmpty() && sample.time <= newest().time)
        sample.time = newest().time + 1;
    if (size() < capacity_) {
        // Grow by doubling, but never past the capacity, so a full ring holds no spare room.
        if (samples_.size() == samples_.capacity())
            samples_.reserve(size_t(std::min(capacity_, std::max(FirstBlock, 2 * size()))));
        samples_.push_back(sample);
        return;
    }
    samples_[size_t(oldest_)] = sample;
    oldest_ = (oldest_ + 1) % capacity_;
}

// Gives size() when no sample is later.
qsizetype SampleRing::firstAfter(quint32 time) const {
    qsizetype low = 0;
    qsizetype high = size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (at(middle).time <= time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace tlx::monitor::web
