/*
 * Pairs the protocol's bytes for each request with what decodeReply needs to read the answer.
 * wrap() fills the common part; block reads then add startReadId and single parameters add
 * paraIndex, while the address requests need neither. The register reads are Guarded, the
 * parameter write and the address requests Direct.
 */
#include "exchange/request_catalogue.h"

#include "protocol/entry.h"
#include "protocol/request_builder.h"

namespace tlx {
namespace {

// The window's request around the protocol's bytes: it awaits the reply's whole length.
WindowRequest wrap(const protocol::Request& sensorRequest, qint16 cmdType, SendMode mode) {
    WindowRequest r;
    r.body = sensorRequest.body();
    r.cmdType = cmdType;
    r.recLen = static_cast<qint16>(sensorRequest.reply.length);
    r.mode = mode;
    return r;
}

quint8 stationByte(const QString& station) {
    return protocol::FloorToByte(station).value_or(0);
}

// Goes through RoundToByte, unlike the other entries, which go through FloorToByte.
quint8 functionByte(const QString& function) {
    return protocol::RoundToByte(function).value_or(0);
}

} // namespace

WindowRequest dataQuery(const QString& station, const QString& function, const QString& start,
                        const QString& length) {
    // Converted once for both the frame and startReadId, so that the register asked for and the
    // one decoding starts from cannot differ.
    const quint8 first = protocol::FloorToByte(start).value_or(0);
    WindowRequest r = wrap(protocol::registerRead(stationByte(station), first,
                                                  protocol::FloorToByte(length).value_or(0),
                                                  functionByte(function)),
                           CmdBlockRead, SendMode::Guarded);
    // The reply's first word is the register the query starts at.
    r.startReadId = first;
    return r;
}

WindowRequest batchParameterRead(const QString& station, const QString& function) {
    WindowRequest r = wrap(protocol::registerRead(stationByte(station), protocol::FirstParameter,
                                                  protocol::ParameterCount, functionByte(function)),
                           CmdBlockRead, SendMode::Guarded);
    // decodeBlock counts registers from here, so the first word lands in calibration box 0.
    r.startReadId = protocol::FirstParameter;
    return r;
}

WindowRequest singleParameterRead(const QString& station, const QString& function, int row) {
    // The row is an offset from FirstParameter: with parameters from register 5 on, row 2 reads
    // register 7.
    WindowRequest r =
        wrap(protocol::registerRead(stationByte(station),
                                    static_cast<quint16>(protocol::FirstParameter + row), 1,
                                    functionByte(function)),
             CmdSingleRead, SendMode::Guarded);
    r.paraIndex = static_cast<qint16>(row);
    return r;
}

// Takes the register word itself, so a calibration value has to be encoded before the call. The
// row also names the box that the acknowledgement fills.
WindowRequest parameterWrite(quint8 station, int row, quint16 word) {
    WindowRequest r =
        wrap(protocol::parameterWrite(station, row, word), CmdParameterWrite, SendMode::Direct);
    r.paraIndex = static_cast<qint16>(row);
    return r;
}

WindowRequest addressRead() {
    return wrap(protocol::addressRead(), CmdAddress, SendMode::Direct);
}

WindowRequest addressChange(quint8 oldAddress, quint8 newAddress) {
    return wrap(protocol::addressChange(oldAddress, newAddress), CmdAddress, SendMode::Direct);
}

} // namespace tlx
