// Any bytes a client of a line's Modbus TCP server may send: cut into ADUs by AduStream as the
// server's connections do, whatever the segments, and each ADU decided for a few lines' units.
#include "fuzz_check.h"
#include "line/mbap.h"
#include "monitor/gateway/gateway_request.h"
#include "protocol/protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace tlx;
using namespace tlx::monitor::gateway;
using tlx::fuzz::check;

namespace {

// The function code and two 16-bit words, which wordAt() reads at offsets 1 and 3.
constexpr int PduLength = 5;
constexpr int LongestRead = 125;

// What one way of cutting the input led to: the ADUs in order of arrival, and whether the stream
// was broken after the last piece.
struct Cut {
    std::vector<line::Adu> adus;
    bool broken = false;
};

// The four-iterator form of std::equal compares the lengths too, so an ADU missing at the end of
// either list counts as a difference.
bool same(const std::vector<line::Adu>& a, const std::vector<line::Adu>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const line::Adu& x, const line::Adu& y) {
            return x.transaction == y.transaction && x.unit == y.unit && x.pdu == y.pdu;
        });
}

// The stream pushed in pieces of the given sizes, taken in turn.
Cut cut(QByteArrayView bytes, const std::vector<qsizetype>& pieces) {
    line::AduStream stream;
    Cut result;
    qsizetype at = 0;
    // The pieces must not be empty, or the modulo divides by zero, and each must be at least 1, or
    // the position stands still. Pieces {3, 5} over 10 bytes give 3, 5 and then 2, cut short by
    // the end.
    for (size_t i = 0; at < bytes.size(); ++i) {
        const qsizetype size = std::min(pieces[i % pieces.size()], bytes.size() - at);
        for (line::Adu& adu : stream.push(bytes.sliced(at, size)))
            result.adus.push_back(std::move(adu));
        at += size;
    }
    // Pushing does not stop when the stream breaks, so comparing two cuts also covers what the
    // stream does with bytes that come after a bad header.
    result.broken = stream.broken();
    return result;
}

// High byte first: 0x0A 0x05 gives 0x0A05. The casts to quint8 keep a byte of 0x80 or more from
// being sign-extended into the upper bits. The caller makes sure that both bytes exist.
quint16 wordAt(QByteArrayView bytes, qsizetype at) {
    return static_cast<quint16>(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// The ADUs are the stream's first bytes as they came; what follows is no whole ADU, or a header
// that none can have when the stream says it is broken.
void checkCut(QByteArrayView bytes, const Cut& whole) {
    qsizetype at = 0;
    for (const line::Adu& adu : whole.adus) {
        // The header's length field counts the unit id as well as the PDU, hence one less for the
        // PDU alone.
        check(!adu.pdu.isEmpty() && adu.pdu.size() <= line::LongestMbapLength - 1,
              "an ADU's PDU is empty or longer than a header can announce");
        // Encoding each ADU again and comparing it at the running offset shows that no byte was
        // skipped, altered or used twice between one ADU and the next.
        const QByteArray encoded = line::encodeAdu(adu);
        check(at + encoded.size() <= bytes.size() && bytes.sliced(at, encoded.size()) == encoded,
              "an ADU is not the stream's bytes");
        at += encoded.size();
    }
    const QByteArrayView rest = bytes.sliced(at);
    if (rest.size() < line::MbapHeaderLength) {
        check(!whole.broken, "the stream is broken by a header not yet whole");
        return;
    }
    // In the header the transaction takes bytes 0 and 1, the protocol id 2 and 3, the length 4 and
    // 5. The size check above makes these reads valid.
    const quint16 protocolId = wordAt(rest, 2);
    const quint16 length = wordAt(rest, 4);
    const bool badHeader =
        protocolId != 0 || length < line::ShortestMbapLength || length > line::LongestMbapLength;
    // Tested in both directions: a bad header must break the stream, and a good one must not.
    check(whole.broken == badHeader, "a broken stream and a bad header do not go together");
    // The unit id is counted both in the header's size and in the length field, so one is taken
    // off. With a length of 6, a whole ADU is MbapHeaderLength + 5 bytes.
    if (!badHeader)
        check(rest.size() < line::MbapHeaderLength - 1 + length,
              "a whole ADU is left in the stream");
}

// The calibration rows' registers, 0x0A05 to 0x0A08.
bool isParameter(quint16 reg) {
    // The subtraction is done in int, so a register below the first row gives a negative row
    // instead of wrapping round: 0x0A04 gives -1, 0x0A05 gives 0.
    const int row = reg - protocol::ParameterWriteBase - protocol::FirstParameter;
    return row >= 0 && row < protocol::ParameterCount;
}

// Reads five bytes without looking at the size; checkDecision() has checked it before calling.
protocol::Pdu pduOf(const QByteArray& pdu) {
    protocol::Pdu bytes{};
    for (int i = 0; i < PduLength; ++i)
        bytes[static_cast<size_t>(i)] = quint8(pdu[i]);
    return bytes;
}

void checkRefusal(const line::Adu& adu, const Decision& d, quint8 function) {
    check(d.exception != 0, "a refusal carries no exception code");
    check(d.exception == protocol::IllegalFunction || d.exception == protocol::IllegalDataAddress ||
              d.exception == protocol::IllegalDataValue ||
              d.exception == line::GatewayPathUnavailable,
          "a refusal carries an exception code the server never sends");
    check(d.write == Decision::Write::None, "a refusal is a write");
    const QByteArray pdu = exceptionPdu(function, d.exception);
    // For example, function 3 refused with code 2 must become the two bytes 0x83 0x02.
    check(pdu.size() == 2 && quint8(pdu[0]) == (function | protocol::ExceptionFlag) &&
              quint8(pdu[1]) == d.exception,
          "an exception PDU is not the function with its flag and the code");
    const bool known = function == protocol::ReadHoldingRegisters ||
                       function == protocol::WriteSingleRegister ||
                       function == protocol::ReadAddress;
    // The function is judged before the length, so an unknown function in a PDU of the wrong
    // length must still give code 1, not code 3.
    if (!known)
        check(d.exception == protocol::IllegalFunction, "an unknown function is not code 1");
    else if (adu.pdu.size() != PduLength)
        check(d.exception == protocol::IllegalDataValue, "a PDU of the wrong length is not code 3");
}

// A well-formed read or write is refused for a unit the line does not have, or for what it asks.
void checkRefusalIsDue(const line::Adu& adu, const Decision& d, quint8 function,
                       const QHash<int, UnitRoute>& units) {
    // A PDU of another length has no two words to read below, and its code was settled by
    // checkRefusal(). Unit 0 is a broadcast, which is no entry in the table of units.
    if (adu.unit == 0 || adu.pdu.size() != PduLength)
        return;
    if (!units.contains(adu.unit)) {
        if (function == protocol::ReadHoldingRegisters || function == protocol::WriteSingleRegister)
            check(d.exception == line::GatewayPathUnavailable,
                  "a unit id the line does not have is not code 0x0A");
        return;
    }
    const quint16 first = wordAt(adu.pdu, 1);
    const quint16 second = wordAt(adu.pdu, 3);
    if (function == protocol::ReadHoldingRegisters) {
        check(second == 0 || second > LongestRead, "a read for a station of the line is refused");
        check(d.exception == protocol::IllegalDataValue, "a read of no or too many registers is "
                                                         "not code 3");
    } else if (function == protocol::WriteSingleRegister) {
        // With unit and length in order, a write has two grounds for refusal left: an address
        // change to a value outside the station range, or a register that takes no writes. Each
        // has its own code.
        check(!isParameter(first), "a parameter write for a station of the line is refused");
        if (first == protocol::AddressRegister)
            check(second < protocol::FirstStation || second > protocol::LastStation,
                  "an address change to an address is refused");
        check(d.exception == (first == protocol::AddressRegister ? protocol::IllegalDataValue
                                                                 : protocol::IllegalDataAddress),
              "a refused write carries the wrong code");
    }
}

// The station a unit id reaches: the unit's own route, or the line's only sensor for a
// broadcast or the address read.
const UnitRoute* routeOf(const line::Adu& adu, quint8 function,
                         const QHash<int, UnitRoute>& units) {
    const bool everySensor = adu.unit == 0 || (adu.unit == protocol::AddressReadStation &&
                                               function == protocol::ReadAddress);
    // On a line with several sensors all of them would answer such a request at once, so it may be
    // taken only where there is one. That check also makes the first table entry valid to return.
    if (everySensor) {
        check(units.size() == 1, "a request every sensor would hear goes onto a shared line");
        return &*units.cbegin();
    }
    const auto it = units.constFind(adu.unit);
    check(it != units.cend(), "a unit id the line does not have reaches a station");
    return &*it;
}

void checkRead(const Decision& d, quint16 first, quint16 count) {
    check(d.write == Decision::Write::None, "a read is a write");
    check(count >= 1 && count <= LongestRead, "a read of no registers or of too many is taken");
    check(d.request.reply.length == protocol::registerReadReplyLength(count) &&
              d.request.reply.byteCount == 2 * count,
          "a read expects a reply of another length");
    // The sum is an int, so first 65535 with count 1 gives 65536 and does not wrap into the live
    // block. A read that starts inside the block but runs past its end is not live.
    const bool live = first + count <= protocol::ReadingCount;
    if (d.kind == Decision::Kind::Cached) {
        check(live, "a read beyond the live block is answered from the board");
        check(d.first == first && d.count == count, "a cached read answers other registers");
    } else {
        check(!live, "a read of the live block goes onto the line");
    }
}

void checkWrite(const Decision& d, quint16 reg, quint16 value) {
    check(d.kind == Decision::Kind::Forward, "a write is answered from the board");
    // A parameter write is taken with any value, so the value is not checked here.
    if (isParameter(reg)) {
        check(d.write == Decision::Write::Parameter, "a parameter write is not one");
        return;
    }
    check(reg == protocol::AddressRegister && d.write == Decision::Write::Address,
          "a register that takes no write is written");
    check(value >= protocol::FirstStation && value <= protocol::LastStation,
          "an address change to no address is taken");
    // The acknowledgement may come from the new address, so the expected reply has to allow that
    // sender besides the old one.
    check(d.request.reply.alsoFrom == value, "an address change does not hear its new address");
}

// Checks one decision against rules worked out here from the ADU and the table of units, refusals
// and accepted requests apart.
void checkDecision(const line::Adu& adu, const QHash<int, UnitRoute>& units) {
    const Decision d = decide(adu, units);
    const quint8 function = adu.pdu.isEmpty() ? 0 : quint8(adu.pdu[0]);
    if (d.kind == Decision::Kind::Refuse) {
        checkRefusal(adu, d, function);
        checkRefusalIsDue(adu, d, function, units);
        return;
    }
    check(d.exception == 0 && d.why.isEmpty(), "an answered request carries a refusal");
    // Has to come before wordAt() and pduOf(), which rely on five bytes being there.
    check(adu.pdu.size() == PduLength, "a PDU of the wrong length is taken");
    const UnitRoute* route = routeOf(adu, function, units);
    check(d.station == route->station, "a request is for another station");
    // The address read is compared with protocol::addressRead() and returns early, because the
    // checks below expect the route's own address and the client's PDU unchanged.
    if (function == protocol::ReadAddress) {
        const protocol::Request asked = protocol::addressRead();
        check(d.kind == Decision::Kind::Forward && d.request.station == asked.station &&
                  d.request.pdu == asked.pdu && d.request.reply.anySensor,
              "the address read is not the sensor's own");
        return;
    }
    check(d.request.station == route->address, "a request goes to another address");
    check(d.request.pdu == pduOf(adu.pdu), "a request goes onto the line changed");
    const quint16 first = wordAt(adu.pdu, 1);
    const quint16 second = wordAt(adu.pdu, 3);
    if (function == protocol::ReadHoldingRegisters)
        checkRead(d, first, second);
    else if (function == protocol::WriteSingleRegister)
        checkWrite(d, first, second);
    else
        check(false, "a function the sensor does not know is taken");
}

// A sensor alone on its line; several; one moved to another address by the server.
const std::vector<QHash<int, UnitRoute>>& unitSets() {
    // The first set is the one where broadcasts may be taken. In the last, unit 9 has a route
    // whose two numbers differ, so mixing up station and address shows there; in the other sets
    // they are equal.
    static const std::vector<QHash<int, UnitRoute>> sets{
        {{7, {7, 7}}},
        {{1, {1, 1}}, {2, {2, 2}}, {3, {3, 3}}, {247, {247, 247}}},
        {{1, {1, 1}}, {9, {5, 9}}},
    };
    return sets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Cut whole = cut(bytes, {std::max<qsizetype>(bytes.size(), 1)});
    checkCut(bytes, whole);
    // Segments as TCP may deliver them: a byte at a time, and pieces sized by the bytes.
    std::vector<qsizetype> pieces;
    // Each of up to 16 leading bytes gives a piece of 1 to 17: byte 0 gives 1, 16 gives 17, 17
    // gives 1 again. The fuzzer can thus vary the cuts along with the content.
    for (size_t i = 0; i < std::min<size_t>(size, 16); ++i)
        pieces.push_back(data[i] % 17 + 1);
    for (const auto& sizes : {std::vector<qsizetype>{1}, pieces}) {
        // An empty input yields no pieces, and cut() needs at least one.
        if (sizes.empty())
            continue;
        const Cut split = cut(bytes, sizes);
        check(split.broken == whole.broken && same(split.adus, whole.adus),
              "the ADUs depend on how the stream was cut");
    }
    // ADUs that came before a bad header are decided too, since a broken stream still hands them
    // over.
    for (const line::Adu& adu : whole.adus)
        for (const auto& units : unitSets())
            checkDecision(adu, units);
    return 0;
}
