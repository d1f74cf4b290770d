#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tlx::monitor {

// Prometheus' text exposition format, appended to a buffer kept from one answer to the next: a
// family's HELP and TYPE, samples, and samples copied from an earlier answer. It notes where the
// segments that are compressed on their own end. What runs for every sample stays inline here.
class ExpositionWriter {
public:
    ExpositionWriter(QByteArray& out, std::vector<qsizetype>& ends) : out_(out), ends_(ends) {
        ends_.clear();
    }

    // A family's HELP and TYPE go out with its first sample: a family with none is left out.
    void family(const char* name, const char* help, const char* type) {
        cut();
        pending_ = {name, help, type};
    }

    // Where the next sample begins, after its family's HELP and TYPE when it is the first.
    qsizetype mark() {
        if (pending_.name != nullptr)
            writeHeader();
        return size_;
    }

    // Samples as an earlier answer wrote them.
    void copy(const char* text, qsizetype size) { add({text, static_cast<std::size_t>(size)}); }

    qsizetype size() const { return size_; }

    // name{labels…} value: the labels are the pieces of the braces' text, joined as they are.
    void sample(std::string_view name, std::initializer_list<std::string_view> labels,
                double value);

    // Ends a segment here, unless it would be empty.
    void cut() {
        if (size_ > (ends_.empty() ? 0 : ends_.back()))
            ends_.push_back(size_);
    }

    void finish() {
        cut();
        out_.truncate(size_);
    }

private:
    static constexpr std::size_t MostPerNumber = 40; // the blank, the number and the newline

    void writeHeader();
    static char* put(char* cursor, std::string_view text) {
        std::memcpy(cursor, text.data(), text.size());
        return cursor + text.size();
    }
    static char* number(char* cursor, double value);

    void add(std::string_view text) {
        room(static_cast<qsizetype>(text.size()));
        std::memcpy(out_.data() + size_, text.data(), text.size());
        size_ += static_cast<qsizetype>(text.size());
    }

    void room(qsizetype length) {
        if (size_ + length > out_.size())
            out_.resize(std::max(out_.size() * 2, size_ + length));
    }

    struct Header {
        const char* name = nullptr;
        const char* help = nullptr;
        const char* type = nullptr;
    };

    QByteArray& out_;
    std::vector<qsizetype>& ends_;
    qsizetype size_ = 0;
    Header pending_;
};

// A label's value escaped as the text format wants it: backslash, quote and newline.
std::string escapedLabelValue(const QString& value);

} // namespace tlx::monitor
