#pragma once

#include "support/loopback_port.h"
#include "support/sim_process.h"

namespace tlx::test {

// tlx3097-sim listening on the loopback as a Modbus TCP gateway and as a serial device server.
class NetSim : public SimProcess {
public:
    // tcpPort and rtuPort 0: any free ports.
    bool start(const QStringList& options, quint16 tcpPort = 0, quint16 rtuPort = 0) {
        if (!launch(options + QStringList{QStringLiteral("--listen-tcp"), QString::number(tcpPort),
                                          QStringLiteral("--listen-rtuovertcp"),
                                          QString::number(rtuPort)}))
            return false;
        tcp_ = readLine();
        rtu_ = readLine();
        return tcp_.startsWith(QStringLiteral("tcp://")) &&
               rtu_.startsWith(QStringLiteral("rtuovertcp://"));
    }

    QString tcpUrl() const { return tcp_; }
    QString rtuUrl() const { return rtu_; }
    QString url(bool modbusTcp) const { return modbusTcp ? tcp_ : rtu_; }
    quint16 tcpPort() const { return static_cast<quint16>(tcp_.section(':', -1).toUInt()); }
    quint16 rtuPort() const { return static_cast<quint16>(rtu_.section(':', -1).toUInt()); }

private:
    QString tcp_;
    QString rtu_;
};

} // namespace tlx::test
