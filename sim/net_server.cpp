/*
 * Serves the TCP side of the simulator: listen() opens ports, pollSet() names the descriptors to
 * wait for, and handle() accepts clients and turns their bytes into requests. Both wire formats
 * end up as RTU frames, so the caller can treat them alike and needs the Modbus TCP header fields
 * only for the reply. Clients are known outside by a number that counts up and is not reused,
 * unlike a descriptor, so a reply to a client that has gone cannot reach a newer one.
 */
#include "net_server.h"

#include "slave.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tlx::sim {
namespace {

QString lastError(const char* call) {
    return QStringLiteral("%1: %2").arg(QLatin1String(call),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

constexpr int Backlog = 8;
constexpr qsizetype ReadChunk = 4096;

} // namespace

NetServer::~NetServer() {
    for (const auto& [id, client] : clients_)
        ::close(client.fd);
    for (const Listener& listener : listeners_)
        ::close(listener.fd);
}

QString NetServer::listen(Wire wire, const QString& address, quint16 port) {
    QHostAddress host;
    if (!host.setAddress(address))
        return QStringLiteral("--bind %1 is no IPv4 or IPv6 address").arg(address);
    // Large enough for either address family; length records how much of it is in use.
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool ipv6 = host.protocol() == QHostAddress::IPv6Protocol;
    if (ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(host.toIPv4Address());
        length = sizeof *in4;
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM, 0);
    if (fd < 0)
        return lastError("socket");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(fd, Backlog) != 0) {
        // The text is built before the socket is closed, because close() may overwrite errno.
        const QString error = QStringLiteral("listen on %1 port %2: %3")
                                  .arg(address)
                                  .arg(port)
                                  .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return error;
    }
    setNonBlocking(fd);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    // With port 0 the system chose the port, so the number is taken from the bound socket and not
    // from the argument.
    const quint16 bound = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    listeners_.push_back({fd, wire});
    const QString hostText = ipv6 ? QStringLiteral("[%1]").arg(host.toString()) : host.toString();
    urls_.append(QStringLiteral("%1://%2:%3")
                     .arg(wire == Wire::Mbap ? QStringLiteral("tcp") : QStringLiteral("rtuovertcp"),
                          hostText)
                     .arg(bound));
    return {};
}

// Listeners come before clients, and handle() relies on it: all accepts of a round are done before
// a client is closed. In the other order a new client could get a descriptor number just freed and
// be matched by an entry meant for the old one.
std::vector<pollfd> NetServer::pollSet() const {
    std::vector<pollfd> set;
    for (const Listener& listener : listeners_)
        set.push_back({listener.fd, POLLIN, 0});
    for (const auto& [id, client] : clients_)
        set.push_back({client.fd, POLLIN, 0});
    return set;
}

std::vector<NetRequest> NetServer::handle(const std::vector<pollfd>& polled,
                                          RequestStream::Clock::time_point now) {
    std::vector<NetRequest> requests;
    for (const pollfd& p : polled) {
        // Hang-ups and errors are reported even though only POLLIN was asked for; they go on to
        // read(), where recv() reveals them.
        if (p.revents == 0)
            continue;
        for (const Listener& listener : listeners_)
            if (listener.fd == p.fd)
                accept(listener);
        for (auto it = clients_.begin(); it != clients_.end(); ++it) {
            if (it->second.fd != p.fd)
                continue;
            if (!read(it->first, it->second, now, requests)) {
                ::close(it->second.fd);
                clients_.erase(it);
            }
            // Leaving the loop here is required after an erase, since the iterator is then
            // invalid.
            break;
        }
    }
    return requests;
}

void NetServer::accept(const Listener& listener) {
    const int fd = ::accept(listener.fd, nullptr, nullptr);
    // The client may have gone again between the poll and this call; that is no error for the
    // server.
    if (fd < 0)
        return;
    setNonBlocking(fd);
    // Each reply, and each byte of a split one, goes out in a segment of its own.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Client client;
    client.fd = fd;
    client.wire = listener.wire;
    clients_.emplace(nextClient_++, std::move(client));
}

// Takes at most one chunk per round. Bytes beyond 4096 stay in the socket, and the next poll
// reports them again.
bool NetServer::read(int id, Client& client, RequestStream::Clock::time_point now,
                     std::vector<NetRequest>& requests) {
    QByteArray bytes(ReadChunk, Qt::Uninitialized);
    const ssize_t n = ::recv(client.fd, bytes.data(), static_cast<size_t>(bytes.size()), 0);
    // A result of 0 means the peer closed its side. EAGAIN and EINTR only mean there is nothing to
    // read now, so the client is kept.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        return false;
    if (n < 0)
        return true;
    bytes.truncate(n);
    if (client.wire == Wire::Rtu) {
        for (const QByteArray& frame : client.rtu.push(bytes, now))
            requests.push_back({id, Wire::Rtu, frame, 0, 0});
        return true;
    }
    for (const line::Adu& adu : client.mbap.push(bytes)) {
        // Rebuilds the serial form, with the unit as station byte ahead of the PDU. Transaction
        // and unit travel beside the frame so that the reply can be given a matching header.
        QByteArray frame(1, static_cast<char>(adu.unit));
        requests.push_back({id, Wire::Mbap, sealed(frame + adu.pdu), adu.transaction, adu.unit});
    }
    // A header no request has: the client speaks something else, as a gateway would see it.
    return !client.mbap.broken();
}

// An unknown client is ignored, since it may have hung up while its reply was pending. The result
// of the send is not examined; MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE, which
// would end the process.
void NetServer::send(int client, const QByteArray& bytes) {
    const auto it = clients_.find(client);
    if (it == clients_.end() || bytes.isEmpty())
        return;
    ::send(it->second.fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
}

void NetServer::close(int client) {
    const auto it = clients_.find(client);
    if (it == clients_.end())
        return;
    ::close(it->second.fd);
    clients_.erase(it);
}

std::vector<int> NetServer::clients(Wire wire) const {
    std::vector<int> ids;
    for (const auto& [id, client] : clients_)
        if (client.wire == wire)
            ids.push_back(id);
    return ids;
}

} // namespace tlx::sim
