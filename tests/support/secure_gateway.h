#pragma once

#include "support/net_sim.h"
#include "support/test_pki.h"
#include "support/tls_terminator.h"

namespace tlx::test {

// The simulator's gateway behind socat's TLS, as a Modbus/TCP Security server: the test CA's
// server certificate ("tlx server", for 127.0.0.1 and localhost), which takes the clients of the
// same CA ("tlx client"). Another CA ("Other CA") has a server certificate ("rogue server") that
// the same gateway shows on a port of its own, and a client certificate ("stranger").
struct SecureGateway {
    TestPki pki;
    TestPki other;
    NetSim sim;
    TlsTerminator tls;
    TlsTerminator rogue;

    // Empty when every part runs, else why not.
    QString start(const QStringList& simOptions) {
        for (const QString& why :
             {pki.start(), pki.issue("server", "tlx server", true),
              pki.issue("client", "tlx client", false), other.start("Other CA"),
              other.issue("server", "rogue server", true),
              other.issue("client", "stranger", false)})
            if (!why.isEmpty())
                return why;
        if (!sim.start(simOptions))
            return QStringLiteral("the simulator did not start");
        if (QString why = tls.start(pki.path("server.crt"), pki.path("server.key"),
                                    pki.path("ca.crt"), sim.tcpPort());
            !why.isEmpty())
            return why;
        return rogue.start(other.path("server.crt"), other.path("server.key"), pki.path("ca.crt"),
                           sim.tcpPort());
    }

    // --cert, --key and --ca of a client of the test CA, or of the other's "stranger".
    QStringList clientOptions(bool stranger = false) const {
        const TestPki& issuer = stranger ? other : pki;
        return {"--cert", issuer.path("client.crt"), "--key", issuer.path("client.key"),
                "--ca",   pki.path("ca.crt")};
    }
};

} // namespace tlx::test
