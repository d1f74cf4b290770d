#include "monitor/gateway/gateway_request.h"
#include "protocol/protocol.h"

#include <QtTest>

using namespace tlx;
using namespace tlx::monitor::gateway;

using Units = QHash<int, UnitRoute>;
Q_DECLARE_METATYPE(Units)

Q_DECLARE_METATYPE(Decision::Kind)
Q_DECLARE_METATYPE(Decision::Write)

namespace {

const Units ThreeStations{{1, {1, 1}}, {2, {2, 2}}, {3, {3, 3}}};
const Units OneStation{{5, {5, 5}}};
// Station 3's sensor answers at 7 since its address was changed.
const Units Moved{{1, {1, 1}}, {7, {3, 7}}};

} // namespace

// What the line's server does with each request a client may send, before any bus time.
class TestGatewayRequest : public QObject {
    Q_OBJECT

private slots:
    void decides_data() {
        QTest::addColumn<Units>("units");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QByteArray>("pdu");
        QTest::addColumn<Decision::Kind>("kind");
        QTest::addColumn<int>("exception");
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("address"); // where a forwarded request goes on the line
        QTest::addColumn<Decision::Write>("write");
        using K = Decision::Kind;
        using W = Decision::Write;
        const auto row = [](const char* name) { return &QTest::newRow(name); };
        *row("the live block") << ThreeStations << 2 << QByteArray::fromHex("0300000003")
                               << K::Cached << 0 << 2 << 2 << W::None;
        *row("part of the live block") << ThreeStations << 1 << QByteArray::fromHex("0300010002")
                                       << K::Cached << 0 << 1 << 1 << W::None;
        *row("the parameters") << ThreeStations << 3 << QByteArray::fromHex("0300050004")
                               << K::Forward << 0 << 3 << 3 << W::None;
        *row("every register") << ThreeStations << 1 << QByteArray::fromHex("0300000009")
                               << K::Forward << 0 << 1 << 1 << W::None;
        *row("no register") << ThreeStations << 1 << QByteArray::fromHex("0300000000") << K::Refuse
                            << 0x03 << 0 << 0 << W::None;
        *row("126 registers") << ThreeStations << 1 << QByteArray::fromHex("030000007E")
                              << K::Refuse << 0x03 << 0 << 0 << W::None;
        *row("a read cut short") << ThreeStations << 1 << QByteArray::fromHex("030000") << K::Refuse
                                 << 0x03 << 0 << 0 << W::None;
        *row("an unknown unit") << ThreeStations << 9 << QByteArray::fromHex("0300000003")
                                << K::Refuse << 0x0A << 0 << 0 << W::None;
        *row("input registers") << ThreeStations << 1 << QByteArray::fromHex("0400000003")
                                << K::Refuse << 0x01 << 0 << 0 << W::None;
        *row("write multiple") << ThreeStations << 1 << QByteArray::fromHex("10") << K::Refuse
                               << 0x01 << 0 << 0 << W::None;
        *row("temperature offset") << ThreeStations << 2 << QByteArray::fromHex("060A050096")
                                   << K::Forward << 0 << 2 << 2 << W::Parameter;
        *row("light scaling") << ThreeStations << 2 << QByteArray::fromHex("060A082710")
                              << K::Forward << 0 << 2 << 2 << W::Parameter;
        *row("past the parameters") << ThreeStations << 2 << QByteArray::fromHex("060A090001")
                                    << K::Refuse << 0x02 << 0 << 0 << W::None;
        *row("a read-only register") << ThreeStations << 2 << QByteArray::fromHex("0600050001")
                                     << K::Refuse << 0x02 << 0 << 0 << W::None;
        *row("address change") << ThreeStations << 3 << QByteArray::fromHex("060B000007")
                               << K::Forward << 0 << 3 << 3 << W::Address;
        *row("address 0") << ThreeStations << 3 << QByteArray::fromHex("060B000000") << K::Refuse
                          << 0x03 << 0 << 0 << W::None;
        *row("address 248") << ThreeStations << 3 << QByteArray::fromHex("060B0000F8") << K::Refuse
                            << 0x03 << 0 << 0 << W::None;
        *row("address read, three sensors")
            << ThreeStations << 0xFA << QByteArray::fromHex("2502000001") << K::Refuse << 0x01 << 0
            << 0 << W::None;
        *row("address read, one sensor") << OneStation << 0xFA << QByteArray::fromHex("2502000001")
                                         << K::Forward << 0 << 5 << 0xFA << W::None;
        *row("address read of other bytes")
            << OneStation << 0xFA << QByteArray::fromHex("2502040001") << K::Refuse << 0x03 << 0
            << 0 << W::None;
        *row("address read at a station") << OneStation << 5 << QByteArray::fromHex("2502000001")
                                          << K::Refuse << 0x01 << 0 << 0 << W::None;
        *row("broadcast, three sensors") << ThreeStations << 0 << QByteArray::fromHex("060A050096")
                                         << K::Refuse << 0x01 << 0 << 0 << W::None;
        *row("broadcast, one sensor") << OneStation << 0 << QByteArray::fromHex("0300000003")
                                      << K::Cached << 0 << 5 << 5 << W::None;
        *row("a moved sensor") << Moved << 7 << QByteArray::fromHex("0300050002") << K::Forward << 0
                               << 3 << 7 << W::None;
        *row("its old address") << Moved << 3 << QByteArray::fromHex("0300000003") << K::Refuse
                                << 0x0A << 0 << 0 << W::None;
    }

    void decides() {
        QFETCH(Units, units);
        QFETCH(int, unit);
        QFETCH(QByteArray, pdu);
        QFETCH(Decision::Kind, kind);
        QFETCH(int, exception);
        QFETCH(int, station);
        QFETCH(int, address);
        QFETCH(Decision::Write, write);
        const Decision decision = decide({0x1234, static_cast<quint8>(unit), pdu}, units);
        QCOMPARE(decision.kind, kind);
        QCOMPARE(decision.exception, exception);
        QCOMPARE(decision.write, write);
        if (kind == Decision::Kind::Refuse)
            return;
        QCOMPARE(decision.station, station);
        QCOMPARE(decision.request.station, address);
        // The sensor gets the client's own bytes.
        const QByteArray sent(reinterpret_cast<const char*>(decision.request.pdu.data()),
                              static_cast<qsizetype>(decision.request.pdu.size()));
        QCOMPARE(sent, pdu);
        if (kind == Decision::Kind::Cached) {
            QCOMPARE(decision.first, quint16((quint8(pdu[1]) << 8) | quint8(pdu[2])));
            QCOMPARE(decision.count, quint16((quint8(pdu[3]) << 8) | quint8(pdu[4])));
        }
    }

    // An exception names the client's function with the exception flag.
    void exceptionReply() {
        QCOMPARE(exceptionPdu(0x03, 0x0B), QByteArray::fromHex("830B"));
        QCOMPARE(exceptionPdu(0x2B, 0x01), QByteArray::fromHex("AB01"));
    }
};

QTEST_GUILESS_MAIN(TestGatewayRequest)
#include "test_gateway_request.moc"
