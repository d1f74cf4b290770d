#include "exchange/request_catalogue.h"

#include "exchange/entry.h"

namespace tlx {
namespace {

qint16 registerReplyLength(quint8 count) {
    return static_cast<qint16>(2 * count + 5);
}

} // namespace

Request dataQuery(const QString& station, const QString& function, const QString& start,
                  const QString& length) {
    Request r;
    r.body = {FloorToByte(station).value_or(0),
              RoundToByte(function).value_or(0),
              0x00,
              FloorToByte(start).value_or(0),
              0x00,
              FloorToByte(length).value_or(0)};
    r.cmdType = CmdBlockRead;
    r.recLen = registerReplyLength(r.body[5]);
    r.mode = SendMode::Guarded;
    // The reply's first word is the register the query starts at.
    r.startReadId = r.body[3];
    return r;
}

Request batchParameterRead(const QString& station, const QString& function) {
    Request r;
    r.body = {FloorToByte(station).value_or(0),
              RoundToByte(function).value_or(0),
              0x00,
              0x05,
              0x00,
              0x04};
    r.cmdType = CmdBlockRead;
    r.recLen = registerReplyLength(r.body[5]);
    r.mode = SendMode::Guarded;
    r.startReadId = 5;
    return r;
}

Request singleParameterRead(const QString& station, const QString& function, int row) {
    Request r;
    r.body = {FloorToByte(station).value_or(0),
              RoundToByte(function).value_or(0),
              0x00,
              static_cast<quint8>(row + 5),
              0x00,
              0x01};
    r.cmdType = CmdSingleRead;
    r.recLen = registerReplyLength(r.body[5]);
    r.mode = SendMode::Guarded;
    r.paraIndex = static_cast<qint16>(row);
    return r;
}

Request parameterWrite(quint8 station, int row, quint16 word) {
    Request r;
    r.body = {station,
              0x06,
              0x0A,
              static_cast<quint8>(row + 5),
              static_cast<quint8>(word >> 8),
              static_cast<quint8>(word & 0xFF)};
    r.cmdType = CmdParameterWrite;
    r.recLen = 6;
    r.mode = SendMode::Direct;
    r.paraIndex = static_cast<qint16>(row);
    return r;
}

Request addressRead() {
    Request r;
    r.body = {0xFA, 0x25, 0x02, 0x00, 0x00, 0x01};
    r.cmdType = CmdAddress;
    r.recLen = 6;
    r.mode = SendMode::Direct;
    return r;
}

Request addressChange(quint8 oldAddress, quint8 newAddress) {
    Request r;
    r.body = {oldAddress, 0x06, 0x0B, 0x00, 0x00, newAddress};
    r.cmdType = CmdAddress;
    r.recLen = 6;
    r.mode = SendMode::Direct;
    return r;
}

} // namespace tlx
