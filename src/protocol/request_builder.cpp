/*
 * Builds the requests as plain data: the station, five PDU bytes with each word split high byte
 * first, and the shape of the reply to expect. body() sets the station before the PDU, and
 * answeredFrom() judges a reply's sender by that shape.
 */
#include "protocol/request_builder.h"

namespace tlx::protocol {
namespace {

quint8 high(quint16 word) {
    return static_cast<quint8>(word >> 8);
}

quint8 low(quint16 word) {
    return static_cast<quint8>(word & 0xFF);
}

} // namespace

Body Request::body() const {
    return {station, pdu[0], pdu[1], pdu[2], pdu[3], pdu[4]};
}

bool Request::answeredFrom(quint8 from) const {
    // anySensor overrides the station compare: the request goes to 0xFA (250), which lies outside
    // 1 to 247 and so is itself no valid sender.
    if (reply.anySensor)
        return from >= FirstStation && from <= LastStation;
    return from == station || (reply.alsoFrom && from == *reply.alsoFrom);
}

Request registerRead(quint8 station, quint16 first, quint16 count, quint8 function) {
    Request r;
    r.station = station;
    r.pdu = {function, high(first), low(first), high(count), low(count)};
    r.reply.length = registerReadReplyLength(count);
    // Three registers give a byte count of 6 and a length of 11.
    r.reply.byteCount = 2 * count;
    return r;
}

Request parameterWrite(quint8 station, int row, quint16 word) {
    Request r;
    r.station = station;
    r.pdu = {WriteSingleRegister, high(ParameterWriteBase),
             static_cast<quint8>(FirstParameter + row), high(word), low(word)};
    r.reply.length = WriteAckLength;
    return r;
}

Request addressRead() {
    Request r;
    r.station = AddressReadStation;
    r.pdu = {ReadAddress, 0x02, 0x00, 0x00, 0x01};
    r.reply.length = AddressReplyLength;
    r.reply.anySensor = true;
    return r;
}

Request addressChange(quint8 oldAddress, quint8 newAddress) {
    Request r;
    r.station = oldAddress;
    r.pdu = {WriteSingleRegister, high(AddressRegister), low(AddressRegister), 0x00, newAddress};
    r.reply.length = WriteAckLength;
    r.reply.alsoFrom = newAddress;
    return r;
}

} // namespace tlx::protocol
