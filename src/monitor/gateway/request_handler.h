#pragma once

#include "line/mbap.h"
#include "monitor/gateway/client_rights.h"
#include "monitor/gateway/gateway_request.h"
#include "monitor/gateway/line_access.h"
#include "monitor/monitor_config.h"
#include "monitor/station_board.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace tlx::monitor::gateway {

// A write the sensor acknowledged through the server.
struct AcknowledgedWrite {
    QString line;
    int station = 0;            // as configured
    quint16 reg = 0;            // the register written: 0x0A05 to 0x0A08, or 0x0B00
    std::optional<quint16> old; // what the sensor held just before; empty: it did not say
    quint16 value = 0;
    QString client;       // "10.4.0.7:51234"
    bool address = false; // the sensor's address changed, no calibration parameter
};

// Answers the requests of a line's clients: reads of the live block from the station's latest
// reading, everything else through the line; writes only from the configured writers, an
// address change only to a free address.
class RequestHandler : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QByteArray& pdu)>;

    RequestHandler(const LineConfig& line, const StationBoard& board, LineAccess access,
                   QObject* parent = nullptr);

    // reply runs once, now or later on this thread, with the reply PDU.
    void handle(const line::Adu& adu, const ClientRights& client, Reply reply);

signals:
    void written(const tlx::monitor::gateway::AcknowledgedWrite& write);

private:
    void answerCached(const Decision& decision, const Reply& reply);
    void forward(const protocol::Request& request, std::optional<int> retries,
                 std::function<void(const modbus::Outcome&)> done);
    void writeParameter(const Decision& decision, const QString& client, const Reply& reply);
    void changeAddress(const Decision& decision, const QString& client, const Reply& reply);
    QString stationLabel(int station) const;

    LineConfig line_;
    const StationBoard& board_;
    LineAccess access_;
    std::chrono::milliseconds maxAge_;
    QHash<int, UnitRoute> units_;       // unit id: the station and its address on the line
    QHash<int, qint64> offsetsWritten_; // station: ms since the epoch of its last offset write
    // Where each station is on the board, for the board's generation.
    const StationView* view(int station);
    quint64 viewsGeneration_ = 0;
    QHash<int, qsizetype> viewAt_;
};

// The reply PDU for a transaction's outcome: the sensor's own reply, or exception 0x0B.
QByteArray replyPdu(quint8 function, const modbus::Outcome& outcome);

} // namespace tlx::monitor::gateway
