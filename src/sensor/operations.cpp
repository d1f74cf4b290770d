/*
 * Carries out sensor operations as one or two blocking transactions through the transact function
 * the caller supplies. Each builds a request, looks at the outcome's status and decodes the reply
 * only when that is Ok. The outcome is handed back with the result, so the caller can tell why an
 * operation failed. The two verified operations follow their write with a read and keep both
 * outcomes.
 */
#include "sensor/operations.h"

#include "protocol/frame.h"
#include "protocol/protocol.h"

namespace tlx::sensor {
namespace {

using modbus::Status;
using namespace protocol;

// Keeps only the low eight bits, so 257 would address station 1; callers must pass a number that
// fits a byte.
quint8 station8(int station) {
    return static_cast<quint8>(station);
}

} // namespace

Read<Reading> read(const Transact& transact, int station) {
    const modbus::Outcome outcome =
        transact(registerRead(station8(station), Temperature, ReadingCount));
    if (outcome.status != Status::Ok)
        return {outcome, {}};
    return {outcome, readingFrom(protocol::registerWords(outcome.reply))};
}

Read<Offsets> readOffsets(const Transact& transact, int station) {
    // Two registers from 5 on cover the temperature and humidity offsets and leave out the light
    // offset.
    const modbus::Outcome outcome = transact(registerRead(station8(station), FirstParameter, 2));
    if (outcome.status != Status::Ok)
        return {outcome, {}};
    return {outcome, offsetsFrom(protocol::registerWords(outcome.reply))};
}

Read<Parameters> readParameters(const Transact& transact, int station) {
    const modbus::Outcome outcome =
        transact(registerRead(station8(station), FirstParameter, ParameterCount));
    if (outcome.status != Status::Ok)
        return {outcome, {}};
    const QList<quint16> words = protocol::registerWords(outcome.reply);
    Parameters parameters;
    for (int row = 0; row < ParameterCount; ++row) {
        const auto i = static_cast<size_t>(row);
        // QList::value gives 0 for an index past the end, where operator[] would be out of bounds.
        parameters.words[i] = words.value(row);
        parameters.values[i] = parameterValue(row, parameters.words[i]);
    }
    return {outcome, parameters};
}

Read<int> readAddress(const Transact& transact) {
    const modbus::Outcome outcome = transact(addressRead());
    // QByteArray holds char, which may be signed; without the cast an address of 200 could come
    // out as -56.
    if (outcome.status != Status::Ok)
        return {outcome, 0};
    // The reply carries the address in its fourth byte.
    return {outcome, static_cast<quint8>(outcome.reply[3])};
}

ParameterWrite writeParameterVerified(const Transact& transact, int station, int row, quint16 word,
                                      double value) {
    ParameterWrite write;
    write.written = transact(parameterWrite(station8(station), row, word));
    // result still has its initial NotWritten here, and no read-back is sent.
    if (write.written.status != Status::Ok)
        return write;
    write.readBack =
        transact(registerRead(station8(station), static_cast<quint16>(FirstParameter + row), 1));
    if (write.readBack.status != Status::Ok) {
        write.result = ParameterWrite::Result::NotReadBack;
        return write;
    }
    // The read asked for a single register, so the word is the first in the list.
    write.held = protocol::registerWords(write.readBack.reply).value(0);
    // Compared as the value asked for: a word that reads as another value is no success.
    write.result = write.held == word && readsBackAs(row, write.held, value)
                       ? ParameterWrite::Result::Verified
                       : ParameterWrite::Result::HoldsOther;
    return write;
}

std::optional<int> AddressChange::acknowledgedBy() const {
    if (acknowledgement.status != Status::Ok)
        return std::nullopt;
    return static_cast<quint8>(acknowledgement.reply[0]);
}

AddressChange changeAddressVerified(const Transact& transact, int oldAddress, int newAddress) {
    AddressChange change;
    change.acknowledgement = transact(addressChange(station8(oldAddress), station8(newAddress)));
    const Status ack = change.acknowledgement.status;
    // After these three the new address is not tried and atNew stays empty. Silence or a damaged
    // reply goes on to the read, since the sensor may have moved all the same.
    if (ack == Status::Interrupted || ack == Status::PortLost || ack == Status::Exception)
        return change;
    // One register is enough: what counts is whether a sensor answers at the new address.
    change.atNew = transact(registerRead(station8(newAddress), Temperature, 1));
    return change;
}

} // namespace tlx::sensor
