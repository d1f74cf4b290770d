#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace tlx::monitor {

// A duration as a configuration writes it: a whole number of milliseconds ("1500"), or a number
// with a unit of ms, s, m or h ("500ms", "1s", "1.5s", "2m"). Empty when the text is none.
std::optional<std::chrono::milliseconds> parseDuration(const QString& text);

} // namespace tlx::monitor
