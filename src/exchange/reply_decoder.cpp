/*
 * Turns the raw bytes of one reply into an ordered list of box writes and touches no window
 * itself. The pending request, not the reply's own leading bytes, decides which decoder runs and
 * which register or parameter the words belong to. The decoders append to one shared list, so the
 * order of their push_backs is the order of the window's writes.
 */
#include "exchange/reply_decoder.h"

#include "protocol/protocol.h"
#include "protocol/register_map.h"

namespace tlx {
namespace {

// Reads one reply byte into a holder; a position past the end leaves the holder as it was.
void take(const QByteArray& reply, qsizetype pos, quint8& holder) {
    if (pos >= 0 && pos < reply.size())
        holder = static_cast<quint8>(reply[pos]);
}

void decodeBlock(const QByteArray& reply, qint16 startReadId, const QString& sep,
                 std::vector<BoxWrite>& out) {
    if (reply.size() < 3)
        return;
    const int byteCount = static_cast<quint8>(reply[2]);
    // Kept across the loop: a byte missing from a short reply repeats the one from the word
    // before, or is 0 in the first word.
    quint8 high = 0;
    quint8 low = 0;
    int w = 0;
    // The data starts at byte 3, so the last high byte is at byteCount + 1. A count of 4 gives i =
    // 3 and 5, two words; with a count of 5 the odd byte is left out.
    for (int i = 3; i <= byteCount + 1; i += 2, ++w) {
        const int r = startReadId + w;
        if (r <= protocol::LightScaling) {
            take(reply, i, high);
            take(reply, i + 1, low);
        }
        const auto v = static_cast<quint16>(high * 256 + low);
        // Readings go to the value boxes, parameters to the calibration boxes.
        if (r >= 0 && r < protocol::FirstParameter)
            out.push_back({BoxWrite::Kind::Text, Box::Value, r, protocol::registerText(r, v, sep)});
        else if (r >= protocol::FirstParameter && r <= protocol::LightScaling)
            out.push_back({BoxWrite::Kind::Text, Box::SetValue, r - protocol::FirstParameter,
                           protocol::registerText(r, v, sep)});
        // Indexed by the word's place in the reply, not by its register: a read starting at
        // register 5 still blackens value box 0 first.
        out.push_back({BoxWrite::Kind::BlackText, Box::Value, w, {}});
    }
}

void decodeSingleRead(const QByteArray& reply, qint16 paraIndex, const QString& sep,
                      std::vector<BoxWrite>& out) {
    if (reply.size() < 5 || paraIndex < 0 || paraIndex >= protocol::ParameterCount)
        return;
    // Each byte goes through quint8 because char may be signed: 0xF0 would otherwise count as -16.
    const auto v =
        static_cast<quint16>(static_cast<quint8>(reply[3]) * 256 + static_cast<quint8>(reply[4]));
    out.push_back({BoxWrite::Kind::Text, Box::SetValue, paraIndex,
                   protocol::parameterText(paraIndex, v, sep)});
}

void decodeWriteAck(const QByteArray& reply, qint16 paraIndex, const QString& sep,
                    std::vector<BoxWrite>& out) {
    // The word sits at bytes 2 and 3, with no byte count before it: 0x27 and 0x10 give 39 * 256 +
    // 16 = 10000. A missing byte counts as 0.
    quint8 high = 0;
    quint8 low = 0;
    take(reply, 2, high);
    take(reply, 3, low);
    const auto v = static_cast<quint16>(high * 256 + low);
    out.push_back({BoxWrite::Kind::Text, Box::SetValue, paraIndex,
                   protocol::parameterText(paraIndex, v, sep)});
}

void decodeAddress(const QByteArray& reply, std::vector<BoxWrite>& out) {
    if (reply.size() < 4)
        return;
    const QString text = QString::number(static_cast<quint8>(reply[3]));
    out.push_back({BoxWrite::Kind::Text, Box::SetId, 0, text});
    out.push_back({BoxWrite::Kind::Text, Box::StationId, 0, text});
}

} // namespace

std::vector<BoxWrite> decodeReply(const QByteArray& reply, const PendingState& pending,
                                  const QString& decimalPoint) {
    std::vector<BoxWrite> out;
    switch (pending.CmdType) {
    case CmdBlockRead:
        decodeBlock(reply, pending.StartReadId, decimalPoint, out);
        break;
    case CmdSingleRead:
        decodeSingleRead(reply, pending.ParaIndex, decimalPoint, out);
        break;
    case CmdParameterWrite:
        decodeWriteAck(reply, pending.ParaIndex, decimalPoint, out);
        break;
    case CmdAddress:
        decodeAddress(reply, out);
        break;
    default:
        break;
    }
    return out;
}

} // namespace tlx
