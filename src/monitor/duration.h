#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace tlx::monitor {

// A duration as a configuration writes it: a whole number of milliseconds ("1500"), or a number
// with a unit of ms, s, m, h or d ("500ms", "1s", "1.5s", "2m", "30d"). Empty when the text is
// none.
std::optional<std::chrono::milliseconds> parseDuration(const QString& text);

// A duration as the docs write it, in the largest unit that holds it whole: "100 ms", "1 h".
QString durationText(std::chrono::milliseconds duration);

} // namespace tlx::monitor
