#pragma once

#include "line/mbap.h"
#include "monitor/gateway/client_rights.h"
#include "monitor/gateway/request_handler.h"
#include "monitor/gateway/tls_listener.h"
#include "monitor/http/tls_watch.h"
#include "monitor/monitor_config.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>

namespace tlx::monitor::gateway {

// One line's Modbus TCP server: the unit id names the station, each request is answered by
// the RequestHandler under the client's transaction id. A plain listener gives writes to
// serve.writers; a Modbus/TCP Security listener (serve.tls) gives each client the right of the
// role its certificate carries. A malformed header closes that connection alone; a client over
// a limit (connections, requests in flight) is shed, an idle one closed, each named in the log.
class LineGateway : public QObject {
    Q_OBJECT
public:
    LineGateway(const LineConfig& line, const StationBoard& board, LineAccess access,
                QObject* parent = nullptr);
    ~LineGateway() override;

    // Empty when it listens; else why not.
    QString listen();
    quint16 port() const { return plain_ ? plain_->serverPort() : 0; }
    quint16 tlsPort() const { return tls_ ? tls_->serverPort() : 0; }
    const LineConfig& line() const { return line_; }
    RequestHandler& handler() { return handler_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Client {
        QPointer<QTcpSocket> socket;
        ClientRights rights;
        line::AduStream stream;
        int inFlight = 0;
        Clock::time_point heard; // its last request, or its connection
    };

    void onNewConnection();
    void onSecured(QSslSocket* socket);
    // A connection made, plain or secured: served from now on, unless it is one too many.
    void adopt(QTcpSocket* socket, ClientRights rights);
    void onReadyRead(QTcpSocket* socket);
    void drop(QTcpSocket* socket, const QString& why);
    void answer(QTcpSocket* socket, quint16 transaction, quint8 unit, const QByteArray& pdu);
    // Closes the connections silent for the idle time-out.
    void sweepIdle();

    LineConfig line_;
    ServeConfig serve_;
    RequestHandler handler_;
    std::unique_ptr<QTcpServer> plain_; // with serve.listen
    std::unique_ptr<TlsListener> tls_;  // with serve.tls
    std::unique_ptr<http::TlsWatch> tlsWatch_;
    QTimer idleSweep_; // one timer for every connection: a request costs no timer restart
    std::map<QTcpSocket*, std::unique_ptr<Client>> clients_;
};

} // namespace tlx::monitor::gateway
