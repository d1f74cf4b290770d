#pragma once

#include "exchange/pending_state.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tlx {

// The window's boxes a reply can write.
enum class Box {
    Value,     // txtValue(index)
    SetValue,  // txtsetValue(index)
    SetId,     // txtSetID(index)
    StationId, // txtStationID
};

struct BoxWrite {
    enum class Kind { Text, BlackText };
    Kind kind = Kind::Text;
    Box box = Box::Value;
    int index = 0;
    QString text;

    bool operator==(const BoxWrite&) const = default;
};

// What the window must write for one reply, in order. Writes may name indices the window lacks
// (txtValue(3), colours past the last box); the window skips those.
std::vector<BoxWrite> decodeReply(const QByteArray& reply, const PendingState& pending,
                                  const QString& decimalPoint);

} // namespace tlx
