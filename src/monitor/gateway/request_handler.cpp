/*
 * Answers a client's request from the station's latest reading or by an exchange on the line.
 * handle() checks the client's right, lets decide() sort the request, and passes it to the cached
 * read, the plain forward or one of the two writes. Exchanges finish later in callbacks, which
 * hold the reply by value and the handler by a QPointer where they need it. An acknowledged write
 * feeds back into later requests: a parameter write outdates the cached reading, an address change
 * moves the station to another unit id.
 */
#include "monitor/gateway/request_handler.h"

#include "monitor/service_log.h"
#include "protocol/frame.h"
#include "protocol/protocol.h"

#include <QPointer>

#include <utility>

namespace tlx::monitor::gateway {
namespace {

// The board takes a reading up to its feed's delay after the poll, and a round may start a
// little late: a reading a round old is still the latest.
constexpr std::chrono::milliseconds BoardLag{250};

// Pads to four digits: 0xB00 is shown as 0x0B00.
QString hex4(quint16 value) {
    return QStringLiteral("0x%1").arg(QString::number(value, 16).toUpper().rightJustified(4, '0'));
}

// Bytes 3 and 4 of a single-register write, after the function and the register; high byte first,
// so 0x00 0x09 is 9.
quint16 valueOf(const protocol::Request& request) {
    return static_cast<quint16>((request.pdu[3] << 8) | request.pdu[4]);
}

quint16 registerOf(const protocol::Request& request) {
    return static_cast<quint16>((request.pdu[1] << 8) | request.pdu[2]);
}

// The sensor answered something, even an exception: its address is taken.
bool heard(const modbus::Outcome& outcome) {
    // A damaged or unexpected reply counts as well: something sent it, so the address can't be
    // taken for free.
    return outcome.status == modbus::Status::Ok || outcome.status == modbus::Status::Exception ||
           outcome.status == modbus::Status::BadCrc || outcome.status == modbus::Status::BadReply;
}

} // namespace

// Gives the client the sensor's reply, its exceptions included, or a gateway exception where there
// was none. Four bytes are the least a frame can have: station, function and two of CRC. A
// one-register reply has 7 bytes, of which the middle 4 are passed on: function, byte count and
// the word.
QByteArray replyPdu(quint8 function, const modbus::Outcome& outcome) {
    const bool answered =
        outcome.status == modbus::Status::Ok || outcome.status == modbus::Status::Exception;
    if (!answered || outcome.reply.size() < 4)
        return exceptionPdu(function, line::GatewayTargetFailed);
    // The sensor's frame without its station and CRC, as it gave it.
    return outcome.reply.mid(1, outcome.reply.size() - 3);
}

// Without a configured age, a line polled every 1000 ms serves readings younger than 1250 ms.
RequestHandler::RequestHandler(const LineConfig& line, const StationBoard& board, LineAccess access,
                               QObject* parent)
    : QObject(parent), line_(line), board_(board), access_(std::move(access)),
      maxAge_(line.serve && line.serve->maxAge ? *line.serve->maxAge : line.interval + BoardLag) {
    // At the start a station's unit id, its address on the line and its configured number are the
    // same. After an address change the first two move together and the configured number stays.
    for (const StationConfig& station : line.stations)
        units_.insert(station.station, {station.station, static_cast<quint8>(station.station)});
}

void RequestHandler::handle(const line::Adu& adu, const ClientRights& rights, Reply reply) {
    const quint8 function = adu.pdu.isEmpty() ? 0 : quint8(adu.pdu.at(0));
    const QString& client = rights.who;
    // Comes before decide(), so a client without rights gets the same exception whatever it asks,
    // and learns nothing of the stations.
    if (rights.right == ServeRight::None) {
        logLine(QStringLiteral("line %1: refused %2: %3 gives no right")
                    .arg(line_.name, client, rights.rule));
        reply(exceptionPdu(function, protocol::IllegalFunction));
        return;
    }
    const Decision decision = decide(adu, units_);
    switch (decision.kind) {
    case Decision::Kind::Refuse:
        // An empty why means the client gets its exception and the log stays silent.
        if (!decision.why.isEmpty())
            logLine(
                QStringLiteral("line %1: refused %2: %3").arg(line_.name, client, decision.why));
        reply(exceptionPdu(function, decision.exception));
        return;
    case Decision::Kind::Cached:
        answerCached(decision, reply);
        return;
    case Decision::Kind::Forward:
        break;
    }
    // Asked after decide(), so a write that is wrong in itself gets the exception for its own
    // error, even from a client that may not write.
    if (decision.write != Decision::Write::None && rights.right != ServeRight::Write) {
        logLine(QStringLiteral("line %1: refused %2: it may not write (%3); station %4, "
                               "register %5")
                    .arg(line_.name, client, rights.rule, stationLabel(decision.station),
                         hex4(registerOf(decision.request))));
        reply(exceptionPdu(function, protocol::IllegalFunction));
        return;
    }
    switch (decision.write) {
    case Decision::Write::Parameter:
        writeParameter(decision, client, reply);
        return;
    case Decision::Write::Address:
        changeAddress(decision, client, reply);
        return;
    case Decision::Write::None:
        // Captures no handler, as the reply needs nothing of its state and may come after it has
        // gone.
        forward(decision.request, std::nullopt, [reply, function](const modbus::Outcome& outcome) {
            reply(replyPdu(function, outcome));
        });
        return;
    }
}

// Serves the live block from the board when the reading is fresh enough, else from the sensor. A
// station in outage is answered with an exception at once, without waiting for the line.
void RequestHandler::answerCached(const Decision& decision, const Reply& reply) {
    const StationView* status = view(decision.station);
    // constexpr: the lambdas below use it without capturing it, for gcc and clang alike.
    constexpr quint8 function = protocol::ReadHoldingRegisters;
    if (status && status->outage()) {
        reply(exceptionPdu(function, line::GatewayTargetFailed));
        return;
    }
    if (status && status->current) {
        const qint64 taken = status->current->time.toMSecsSinceEpoch();
        // Without a write the default of -1 lies before any reading. After one, a reading taken up
        // to that moment may still hold the old offset; an equal millisecond doesn't tell which
        // came first, so it counts as old. The key is the configured number and so survives an
        // address change.
        const qint64 written = offsetsWritten_.value(decision.station, -1);
        // Clearing the pointer skips the cached branch and leads to the forward at the end. With a
        // maxAge_ of 1250 ms, a reading aged 1249 is served and one aged 1250 is not.
        if (QDateTime::currentMSecsSinceEpoch() - taken >= maxAge_.count() || taken <= written)
            status = nullptr;
    }
    if (status && status->current) {
        const sensor::Reading& reading = *status->current;
        // The words as the sensor sent them: the temperature in two's complement.
        const std::array<quint16, protocol::ReadingCount> words{
            static_cast<quint16>(reading.temperature & 0xFFFF),
            static_cast<quint16>(reading.humidity), static_cast<quint16>(reading.illuminance)};
        // Laid out as a sensor's reply: function, byte count, then the words with the high byte
        // first. A raw temperature of -5 becomes 0xFFFB and goes out as 0xFF 0xFB.
        QByteArray pdu;
        pdu.append(char(function));
        pdu.append(char(decision.count * 2));
        // The index stays inside the array because decide() marks a read as cached only when first
        // + count is within ReadingCount.
        for (int i = decision.first; i < decision.first + decision.count; ++i) {
            pdu.append(char(words[static_cast<size_t>(i)] >> 8));
            pdu.append(char(words[static_cast<size_t>(i)] & 0xFF));
        }
        reply(pdu);
        return;
    }
    // Not read lately, or written since: the sensor is asked.
    forward(decision.request, std::nullopt,
            [reply](const modbus::Outcome& outcome) { reply(replyPdu(function, outcome)); });
}

void RequestHandler::forward(const protocol::Request& request, std::optional<int> retries,
                             std::function<void(const modbus::Outcome&)> done) {
    access_.forward(request, retries, std::move(done));
}

// Runs two exchanges, a read of the old value and then the write. The read serves the log and the
// signal alone: if it fails, the write is still sent.
void RequestHandler::writeParameter(const Decision& decision, const QString& client,
                                    const Reply& reply) {
    const quint16 reg = registerOf(decision.request);
    // A register address for the read, not an index: FirstParameter is still in it, unlike the row
    // worked out in gateway_request.cpp.
    const auto row = static_cast<quint16>(reg - protocol::ParameterWriteBase);
    // Where the sensor answers now, which after an address change differs from decision.station.
    const quint8 address = decision.request.station;
    const QPointer<RequestHandler> self(this);
    // What the sensor held just before, for the log: asked right before the write.
    forward(protocol::registerRead(address, row, 1), std::nullopt,
            [self, decision, client, reply, reg](const modbus::Outcome& before) {
                if (!self)
                    return;
                // Stays empty when the read failed or brought no word; the log then shows a
                // question mark.
                std::optional<quint16> old;
                if (before.status == modbus::Status::Ok) {
                    const QList<quint16> words = protocol::registerWords(before.reply);
                    if (!words.isEmpty())
                        old = words.first();
                }
                self->forward(
                    decision.request, std::nullopt,
                    [self, decision, client, reply, reg, old](const modbus::Outcome& outcome) {
                        // An exception from the sensor isn't Ok, so it changes no state and emits
                        // nothing; the client still gets it through the reply below.
                        if (self && outcome.status == modbus::Status::Ok) {
                            // From now on answerCached() asks the sensor until the board holds a
                            // reading taken after this moment.
                            self->offsetsWritten_.insert(decision.station,
                                                         QDateTime::currentMSecsSinceEpoch());
                            const quint16 value = valueOf(decision.request);
                            logLine(QStringLiteral("line %1: %2 wrote station %3, "
                                                   "register %4: %5 -> %6")
                                        .arg(self->line_.name, client,
                                             self->stationLabel(decision.station), hex4(reg),
                                             old ? QString::number(*old) : QStringLiteral("?"))
                                        .arg(value));
                            emit self->written(
                                {self->line_.name, decision.station, reg, old, value, client});
                        }
                        reply(replyPdu(protocol::WriteSingleRegister, outcome));
                    });
            });
}

// Moves a sensor in three steps: compare the target with the stations known here, probe it on the
// line, and write only if nothing answers. A refusal at either check leaves the sensor and units_
// as they were.
void RequestHandler::changeAddress(const Decision& decision, const QString& client,
                                   const Reply& reply) {
    const quint16 target = valueOf(decision.request);
    // constexpr: the lambdas below use it without capturing it, for gcc and clang alike.
    constexpr quint8 function = protocol::WriteSingleRegister;
    // The station itself may go back to its configured number; no other may take it.
    for (const UnitRoute& route : units_)
        if (route.station != decision.station &&
            (route.address == target || route.station == target)) {
            // Configured numbers stay reserved even while unused. If station 5 has moved to 9,
            // station 6 can take neither 9 nor 5, since a new handler would look for station 5 at
            // 5 again; station 5 itself may return.
            logLine(QStringLiteral("line %1: refused %2: station %3 is on this line already")
                        .arg(line_.name, client)
                        .arg(target));
            reply(exceptionPdu(function, protocol::IllegalDataValue));
            return;
        }
    const QPointer<RequestHandler> self(this);
    // Two sensors must never share an address: the new one is asked once first.
    forward(protocol::registerRead(static_cast<quint8>(target), protocol::Temperature,
                                   protocol::ReadingCount),
            0, [self, decision, client, reply, target](const modbus::Outcome& probe) {
                if (!self)
                    return;
                // These outcomes say nothing about whether the address is free, so the write isn't
                // risked.
                if (probe.status == modbus::Status::PortLost ||
                    probe.status == modbus::Status::Interrupted) {
                    reply(exceptionPdu(function, line::GatewayTargetFailed));
                    return;
                }
                // A request for the address the sensor already has also ends here, because the
                // sensor itself answers the probe.
                if (heard(probe)) {
                    logLine(QStringLiteral("line %1: refused %2: a sensor answers at %3 already")
                                .arg(self->line_.name, client)
                                .arg(target));
                    reply(exceptionPdu(function, protocol::IllegalDataValue));
                    return;
                }
                self->forward(
                    decision.request, std::nullopt,
                    [self, decision, client, reply, target](const modbus::Outcome& outcome) {
                        if (self && outcome.status == modbus::Status::Ok) {
                            // The request still carries the former address, which is also the
                            // station's key in units_. In a move from 5 to 9, key 5 goes and key 9
                            // leads to the same configured station. Clients must name unit 9 from
                            // then on; unit 5 is refused as having no path. This waits for the
                            // acknowledgement, since until then the sensor listens at the old
                            // address.
                            const quint8 old = decision.request.station;
                            self->units_.remove(old);
                            self->units_.insert(target,
                                                {decision.station, static_cast<quint8>(target)});
                            logLine(QStringLiteral("line %1: %2 moved station %3 from address %4 "
                                                   "to %5; it is polled there until the "
                                                   "configuration is read again: write station: "
                                                   "%5 in its file")
                                        .arg(self->line_.name, client,
                                             self->stationLabel(decision.station))
                                        .arg(old)
                                        .arg(target));
                            emit self->written({self->line_.name, decision.station,
                                                protocol::AddressRegister, old, target, client,
                                                true});
                        }
                        reply(replyPdu(function, outcome));
                    });
            });
}

// Finds a station on the board through an index that is rebuilt when the board's generation
// changes. Returns null for a station the board doesn't have. The pointer leads into the board's
// own list, so use it at once and don't keep it across calls.
const StationView* RequestHandler::view(int station) {
    if (viewsGeneration_ != board_.generation()) {
        viewsGeneration_ = board_.generation();
        viewAt_.clear();
        // Filtered by line, as the board's list may hold stations of other lines under the same
        // number.
        const QList<StationView>& stations = board_.stations();
        for (qsizetype i = 0; i < stations.size(); ++i)
            if (stations[i].line == line_.name)
                viewAt_.insert(stations[i].station, i);
    }
    const auto it = viewAt_.constFind(station);
    return it == viewAt_.constEnd() ? nullptr : &board_.stations().at(*it);
}

// Takes the configured number, not the address on the line, and falls back to the bare number. The
// call inside needs its monitor:: prefix, because this method hides the free function of that
// name.
QString RequestHandler::stationLabel(int station) const {
    for (const StationConfig& config : line_.stations)
        if (config.station == station)
            return monitor::stationLabel(config);
    return QString::number(station);
}

} // namespace tlx::monitor::gateway
