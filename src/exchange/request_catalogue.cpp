#include "exchange/request_catalogue.h"

#include "exchange/entry.h"
#include "exchange/protocol.h"

namespace tlx {
namespace {

qint16 registerReplyLength(quint8 count) {
    return static_cast<qint16>(protocol::registerReadReplyLength(count));
}

quint8 parameterRegister(int row) {
    return static_cast<quint8>(protocol::FirstParameter + row);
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
              protocol::FirstParameter,
              0x00,
              protocol::ParameterCount};
    r.cmdType = CmdBlockRead;
    r.recLen = registerReplyLength(r.body[5]);
    r.mode = SendMode::Guarded;
    r.startReadId = protocol::FirstParameter;
    return r;
}

Request singleParameterRead(const QString& station, const QString& function, int row) {
    Request r;
    r.body = {FloorToByte(station).value_or(0),
              RoundToByte(function).value_or(0),
              0x00,
              parameterRegister(row),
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
              protocol::WriteSingleRegister,
              static_cast<quint8>(protocol::ParameterWriteBase >> 8),
              parameterRegister(row),
              static_cast<quint8>(word >> 8),
              static_cast<quint8>(word & 0xFF)};
    r.cmdType = CmdParameterWrite;
    r.recLen = protocol::WriteAckLength;
    r.mode = SendMode::Direct;
    r.paraIndex = static_cast<qint16>(row);
    return r;
}

Request addressRead() {
    Request r;
    r.body = protocol::AddressReadBody;
    r.cmdType = CmdAddress;
    r.recLen = protocol::AddressReplyLength;
    r.mode = SendMode::Direct;
    return r;
}

Request addressChange(quint8 oldAddress, quint8 newAddress) {
    Request r;
    r.body = {oldAddress,
              protocol::WriteSingleRegister,
              static_cast<quint8>(protocol::AddressRegister >> 8),
              static_cast<quint8>(protocol::AddressRegister & 0xFF),
              0x00,
              newAddress};
    r.cmdType = CmdAddress;
    r.recLen = protocol::WriteAckLength;
    r.mode = SendMode::Direct;
    return r;
}

} // namespace tlx
