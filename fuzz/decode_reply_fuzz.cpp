// Any reply bytes under any pending state. The first 7 bytes choose CmdType, StartReadId and
// ParaIndex (16 bits each, high byte first) and the decimal separator; the rest is the reply.
#include "exchange/reply_decoder.h"
#include "fuzz_check.h"
#include "protocol/entry.h"
#include "protocol/frame.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace tlx;
using namespace tlx::protocol;
using tlx::fuzz::check;

namespace {

constexpr size_t HeaderSize = 7;

qint16 word16(const uint8_t* p) {
    // Going through quint16 to qint16 makes the high bit a sign: bytes FF FE give -2. Negative
    // register numbers and row indexes are therefore among the tested states.
    return static_cast<qint16>(static_cast<quint16>(p[0] << 8 | p[1]));
}

double valueOf(const QString& text, const QString& sep) {
    QString plain = text;
    // readNumber is given a decimal point whichever separator the reply was decoded with.
    plain.replace(sep, QStringLiteral("."));
    const auto value = readNumber(plain);
    check(value.has_value(), "a value text does not read as a number");
    return *value;
}

// The text shows the word v at the given scale, read with or without sign.
void checkShows(const QString& text, const QString& sep, int v, double scale) {
    // Rounding absorbs the binary error of the scaling: 1.15 * 100 comes out just under 115. A
    // word of 65436 at scale 100 may show as 654.36 or as -1.00, because -100 is 65436 - 65536.
    const double shown = std::round(valueOf(text, sep) * scale);
    check(shown == v || shown == v - 65536, "a value text does not show its word");
}

// Where word w of a block lands: the register map from StartReadId on.
bool expectedBox(int r, Box& box, int& index) {
    // Registers 0 to 4 are the value boxes and 5 to 8 the set-value boxes, so register 7 is
    // SetValue(2). Other numbers, negative ones included, have no box.
    if (r >= 0 && r <= 4) {
        box = Box::Value;
        index = r;
        return true;
    }
    if (r >= 5 && r <= 8) {
        box = Box::SetValue;
        index = r - 5;
        return true;
    }
    return false;
}

// Walks the writes in order with one cursor: each word gives a text write if its register has a
// box, and then a colour step in either case. With StartReadId 4 and a byte count of 4 the order
// is Value(4) text, Value(0) black, SetValue(0) text, Value(1) black.
void checkBlock(const QByteArray& reply, const PendingState& pending, const QString& sep,
                const std::vector<BoxWrite>& writes) {
    if (reply.size() < 3) {
        check(writes.empty(), "a block reply without byte count writes");
        return;
    }
    // The count comes from the reply's own byte 2, not from its length. An odd count loses its
    // half word: 5 gives 2 words.
    const int words = static_cast<quint8>(reply[2]) / 2;
    size_t at = 0;
    for (int w = 0; w < words; ++w) {
        const int r = pending.StartReadId + w;
        Box box{};
        int index = 0;
        if (expectedBox(r, box, index)) {
            check(at < writes.size(), "a block reply writes too little");
            const BoxWrite& write = writes[at++];
            check(write.kind == BoxWrite::Kind::Text && write.box == box && write.index == index,
                  "a block word lands outside the register map");
            // Word w has its high byte at 3 + 2w and its low byte at 4 + 2w, so word 1 is in bytes
            // 5 and 6. When the reply ends earlier, the write is still required but its text is
            // left unchecked.
            const qsizetype low = 4 + 2 * w;
            if (low < reply.size()) {
                const int v =
                    static_cast<quint8>(reply[low - 1]) * 256 + static_cast<quint8>(reply[low]);
                if (r >= 2 && r <= 4)
                    check(write.text == QString::number(v), "an integer register text is wrong");
                else
                    checkShows(write.text, sep, v, r == 8 ? 10000.0 : 100.0);
            }
        }
        check(at < writes.size(), "a block reply misses a colour step");
        const BoxWrite& colour = writes[at++];
        // The colour index is the word's position in the block, not its register, and it can run
        // past the value boxes: 255 bytes give positions up to 126.
        check(colour.kind == BoxWrite::Kind::BlackText && colour.box == Box::Value &&
                  colour.index == w,
              "the colour step is not at the word's position");
    }
    // Nothing may be left over once every word is accounted for.
    check(at == writes.size(), "a block reply writes more than its words");
}

void checkParameterWrite(const QByteArray& reply, const PendingState& pending, const QString& sep,
                         const std::vector<BoxWrite>& writes) {
    check(writes.size() == 1, "a write acknowledgement writes one box");
    const BoxWrite& write = writes.front();
    check(write.box == Box::SetValue && write.index == pending.ParaIndex,
          "a write acknowledgement goes to the written row");
    // Missing bytes count as zero, so even an empty reply must give one write. Bytes 27 10 (hex)
    // are 10000, which reads as 1 in row 3 and as 100 in the other rows.
    const int high = reply.size() > 2 ? static_cast<quint8>(reply[2]) : 0;
    const int low = reply.size() > 3 ? static_cast<quint8>(reply[3]) : 0;
    checkShows(write.text, sep, high * 256 + low, pending.ParaIndex == 3 ? 10000.0 : 100.0);
}

void checkSingleRead(const QByteArray& reply, const PendingState& pending, const QString& sep,
                     const std::vector<BoxWrite>& writes) {
    // The word sits in bytes 3 and 4, so 5 bytes are needed. Unlike the write acknowledgement, a
    // row outside 0 to 3 must write nothing.
    if (reply.size() < 5 || pending.ParaIndex < 0 || pending.ParaIndex > 3) {
        check(writes.empty(), "a short or misplaced single read writes");
        return;
    }
    check(writes.size() == 1 && writes.front().box == Box::SetValue &&
              writes.front().index == pending.ParaIndex,
          "a single read fills its own row only");
    const int v = static_cast<quint8>(reply[3]) * 256 + static_cast<quint8>(reply[4]);
    checkShows(writes.front().text, sep, v, pending.ParaIndex == 3 ? 10000.0 : 100.0);
}

void checkAddress(const QByteArray& reply, const std::vector<BoxWrite>& writes) {
    if (reply.size() < 4) {
        check(writes.empty(), "a short address reply writes");
        return;
    }
    const QString address = QString::number(static_cast<quint8>(reply[3]));
    check(writes.size() == 2, "an address reply writes two boxes");
    check(writes[0].box == Box::SetId && writes[0].index == 0 && writes[0].text == address,
          "txtSetID(0) does not get byte 3");
    check(writes[1].box == Box::StationId && writes[1].text == address,
          "txtStationID does not get byte 3");
}

void checkFrameText(const QByteArray& reply) {
    const QString text = receivedFrameText(reply);
    check(text.size() == 3 * reply.size(), "the received-frame text is not 3 characters a byte");
    for (qsizetype i = 0; i < text.size(); i += 3)
        check(text[i] == QLatin1Char(' '), "a received byte lacks its leading blank");
    // Bytes 0A FF read " 0A FF"; fromHex skips the blanks, so the original bytes must come back.
    check(QByteArray::fromHex(text.toLatin1()) == reply, "the received-frame text loses bytes");
    check(text.toUpper() == text, "the received-frame text has lower-case digits");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An input of exactly 7 bytes goes on, with an empty reply.
    if (size < HeaderSize)
        return 0;
    PendingState pending;
    pending.CmdType = word16(data);
    pending.StartReadId = word16(data + 2);
    pending.ParaIndex = word16(data + 4);
    const QString sep = data[6] & 1 ? QStringLiteral(",") : QStringLiteral(".");
    const QByteArray reply(reinterpret_cast<const char*>(data + HeaderSize),
                           static_cast<qsizetype>(size - HeaderSize));

    const std::vector<BoxWrite> writes = decodeReply(reply, pending, sep);
    switch (pending.CmdType) {
    case CmdBlockRead:
        checkBlock(reply, pending, sep, writes);
        break;
    case CmdSingleRead:
        checkSingleRead(reply, pending, sep, writes);
        break;
    case CmdParameterWrite:
        checkParameterWrite(reply, pending, sep, writes);
        break;
    case CmdAddress:
        checkAddress(reply, writes);
        break;
    default:
        // CmdType can be any 16-bit value, and the ones without a case must leave the boxes alone.
        check(writes.empty(), "a reply with nothing pending writes");
        break;
    }
    checkFrameText(reply);
    return 0;
}
