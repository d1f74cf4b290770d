#pragma once

#include <QtGlobal>

namespace tlx {

// Kinds of request a reply is decoded as.
enum CmdKind : qint16 {
    CmdNone = 0,
    CmdBlockRead = 1,
    CmdSingleRead = 2,
    CmdParameterWrite = 3,
    CmdAddress = 5,
};

// What the last request left for its reply.
struct PendingState {
    qint16 CmdType = CmdNone;
    qint16 RecLen = 0;
    qint16 StartReadId = 0;
    qint16 ParaIndex = 0;
};

} // namespace tlx
