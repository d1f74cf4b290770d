#pragma once

#include "exchange/pending_state.h"
#include "protocol/frame.h"

#include <QString>

#include <optional>

namespace tlx {

// Guarded: the port is tested first and a closed port is reported. Direct: the frame is always
// built and shown, and only sent when the port is open.
enum class SendMode { Guarded, Direct };

// A request as the window sends it: protocol::Request's bytes with the kind of reply pending
// (CmdType), the length it waits for (RecLen) and the send mode.
struct WindowRequest {
    protocol::Body body{};
    qint16 cmdType = CmdNone;
    qint16 recLen = 0;
    SendMode mode = SendMode::Guarded;
    std::optional<qint16> startReadId;
    std::optional<qint16> paraIndex;
};

// The six requests the tool sends. Entries of the Guarded reads that do not convert give 0.
WindowRequest dataQuery(const QString& station, const QString& function, const QString& start,
                        const QString& length);
WindowRequest batchParameterRead(const QString& station, const QString& function);
WindowRequest singleParameterRead(const QString& station, const QString& function, int row);
WindowRequest parameterWrite(quint8 station, int row, quint16 word);
WindowRequest addressRead();
WindowRequest addressChange(quint8 oldAddress, quint8 newAddress);

} // namespace tlx
