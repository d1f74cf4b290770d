#pragma once

#include "peers/scoped_process.h"

#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace tlx::test {

// A TCP port on the loopback that nothing listens on (free a moment ago).
inline quint16 freeLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// tlx3097-sim listening on the loopback as a Modbus TCP gateway and as a serial device server;
// stopped however the test ends.
class NetSim {
public:
    // tcpPort and rtuPort 0: any free ports.
    bool start(const QStringList& options, quint16 tcpPort = 0, quint16 rtuPort = 0) {
        process_ = std::make_unique<ScopedProcess>();
        process_->process().setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        if (!process_->start(QStringLiteral(TLX_SIM_PATH),
                             options + QStringList{QStringLiteral("--listen-tcp"),
                                                   QString::number(tcpPort),
                                                   QStringLiteral("--listen-rtuovertcp"),
                                                   QString::number(rtuPort)}))
            return false;
        tcp_ = process_->readLine();
        rtu_ = process_->readLine();
        return tcp_.startsWith(QStringLiteral("tcp://")) &&
               rtu_.startsWith(QStringLiteral("rtuovertcp://"));
    }

    // As when the server loses power: SIGKILL, every connection drops.
    void vanish() {
        if (!process_)
            return;
        process_->process().kill();
        process_->process().waitForFinished(3000);
        process_.reset();
    }

    QString tcpUrl() const { return tcp_; }
    QString rtuUrl() const { return rtu_; }
    QString url(bool modbusTcp) const { return modbusTcp ? tcp_ : rtu_; }
    quint16 tcpPort() const { return static_cast<quint16>(tcp_.section(':', -1).toUInt()); }
    quint16 rtuPort() const { return static_cast<quint16>(rtu_.section(':', -1).toUInt()); }

private:
    std::unique_ptr<ScopedProcess> process_;
    QString tcp_;
    QString rtu_;
};

} // namespace tlx::test
