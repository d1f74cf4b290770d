#pragma once

#include "line/mbap.h"
#include "protocol/request_builder.h"

#include <QHash>
#include <QString>

namespace tlx::monitor::gateway {

// What the line's server does with one request from a client.
struct Decision {
    enum class Kind {
        Cached,  // registers of the live block: from the station's latest reading
        Forward, // onto the line, between the monitor's own exchanges
        Refuse,  // an exception at once
    };
    enum class Write { None, Parameter, Address };

    Kind kind = Kind::Refuse;
    quint8 exception = 0; // Refuse
    QString why;          // Refuse: the log's words; empty where the log says nothing
    int station = 0;      // the configured station it is for
    quint16 first = 0;    // Cached: the registers asked
    quint16 count = 0;
    protocol::Request request; // Forward, and Cached when it must be read after all
    Write write = Write::None;
};

// The decision for one ADU. units: the unit ids a client may name, each the station it stands
// for (its configured number) and the address that station answers at on the line.
struct UnitRoute {
    int station = 0;
    quint8 address = 0;
};
Decision decide(const line::Adu& adu, const QHash<int, UnitRoute>& units);

// The reply PDU of an exception.
QByteArray exceptionPdu(quint8 function, quint8 code);

} // namespace tlx::monitor::gateway
