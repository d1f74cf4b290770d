#pragma once

#include <QString>

#include <optional>

namespace tlx::cli {

// What a command's options gave, or why they were refused. Readers of options print nothing:
// the command prints the refusal and exits with UsageError before anything is sent.
template <typename Value> struct Checked {
    std::optional<Value> value;
    QString refusal;
};

} // namespace tlx::cli
