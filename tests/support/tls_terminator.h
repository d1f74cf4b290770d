#pragma once

#include "peers/scoped_process.h"
#include "support/loopback_port.h"

#include <QDeadlineTimer>
#include <QString>

// Debian's socat as the TLS side of a Modbus/TCP Security server on a free loopback port, for as
// long as the object lives: its certificate and key, a client certificate of the CA required
// (verify=1), each connection relayed to a plain TCP port on the loopback (the simulator's
// gateway).
class TlsTerminator {
public:
    // Empty when it listens, else what socat said.
    QString start(const QString& cert, const QString& key, const QString& ca, quint16 target) {
        port_ = freeLoopbackPort();
        QProcess& socat = process_.process();
        socat.setProcessChannelMode(QProcess::MergedChannels);
        process_.endWithTest();
        // -d -d: its notices, "listening on" among them.
        if (!process_.start(QStringLiteral("socat"),
                            {QStringLiteral("-d"), QStringLiteral("-d"),
                             QStringLiteral("OPENSSL-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,"
                                            "cert=%2,key=%3,cafile=%4,verify=1")
                                 .arg(port_)
                                 .arg(cert, key, ca),
                             QStringLiteral("TCP:127.0.0.1:%1").arg(target)}))
            return QStringLiteral("socat did not start: ") + socat.errorString();
        QByteArray said;
        const QDeadlineTimer deadline(10000);
        while (!said.contains("listening on") && !deadline.hasExpired() &&
               socat.state() == QProcess::Running) {
            socat.waitForReadyRead(100);
            said += socat.readAll();
        }
        return said.contains("listening on") ? QString() : QString::fromLocal8Bit(said);
    }

    // mbaps://127.0.0.1:PORT, or another name of the loopback in place of the address.
    QString url(const QString& host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("mbaps://%1:%2").arg(host).arg(port_);
    }

private:
    ScopedProcess process_;
    quint16 port_ = 0;
};
