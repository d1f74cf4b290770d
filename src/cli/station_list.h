#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tlx::cli {

// Stations as "1", "1,2,5-8": each from 1 to 247, in the order given, no repeats. Empty when
// the text is not such a list.
std::optional<QList<int>> parseStationList(const QString& text);

} // namespace tlx::cli
