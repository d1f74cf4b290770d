#pragma once

#include "request_stream.h"

#include "line/mbap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <poll.h>
#include <vector>

namespace tlx::sim {

// How requests and replies travel on a listening port: RTU frames as they are (a serial device
// server) or Modbus TCP (a gateway).
enum class Wire { Rtu, Mbap };

// One request read from a client: the RTU frame that goes onto the sensors' line and, for
// Modbus TCP, the header it came with.
struct NetRequest {
    int client = 0;
    Wire wire = Wire::Rtu;
    QByteArray frame;
    quint16 transaction = 0;
    quint8 unit = 0;
};

// The simulator's TCP ports: listening sockets and the clients they accepted, all without
// blocking, polled by the simulator's loop together with everything else.
class NetServer {
public:
    NetServer() = default;
    ~NetServer();
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;

    // Listens on address:port (port 0: any free one). Empty on success, else the reason.
    QString listen(Wire wire, const QString& address, quint16 port);
    // "tcp://127.0.0.1:1502", one for each listening port, with the port in use.
    QStringList urls() const { return urls_; }

    // The descriptors to poll; handle() takes the same list back with its events.
    std::vector<pollfd> pollSet() const;
    // Accepts new clients and reads the requests that arrived; clients that hung up are gone.
    std::vector<NetRequest> handle(const std::vector<pollfd>& polled,
                                   RequestStream::Clock::time_point now);

    // Bytes that find the client's buffer full are lost, as on a line nobody listens to.
    void send(int client, const QByteArray& bytes);
    void close(int client);
    bool connected(int client) const { return clients_.count(client) != 0; }
    std::vector<int> clients(Wire wire) const;

private:
    struct Listener {
        int fd = -1;
        Wire wire = Wire::Rtu;
    };
    struct Client {
        int fd = -1;
        Wire wire = Wire::Rtu;
        RequestStream rtu;
        line::AduStream mbap;
    };

    void accept(const Listener& listener);
    // Whether the client is still there afterwards.
    bool read(int id, Client& client, RequestStream::Clock::time_point now,
              std::vector<NetRequest>& requests);

    std::vector<Listener> listeners_;
    QStringList urls_;
    std::map<int, Client> clients_;
    int nextClient_ = 1;
};

} // namespace tlx::sim
