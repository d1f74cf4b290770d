/*
 * Pins down how endpoint texts are told from device names, parsed and written back. Qt Test calls
 * a slot's _data partner first and then the slot once per row, where QFETCH takes the columns by
 * name, so names and types must agree in both. Accepted texts make a round trip through
 * parseEndpointUrl and endpointUrl, while refused ones must give one particular error and no
 * endpoint.
 */
#include "line/endpoint.h"

#include <QtTest>

using namespace tlx::line;

// Lets the enum be a column type in the test tables; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Transport)
Q_DECLARE_METATYPE(EndpointError)

class TestEndpoint : public QObject {
    Q_OBJECT

private slots:
    void urlsAreTold_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("url");
        QTest::newRow("tcp") << "tcp://gw:502" << true;
        QTest::newRow("rtuovertcp") << "rtuovertcp://10.0.0.5:4001" << true;
        QTest::newRow("unknown scheme is still meant as a URL") << "udp://x" << true;
        QTest::newRow("COM name") << "COM3" << false;
        QTest::newRow("device path") << "/dev/ttyUSB0" << false;
        QTest::newRow("by-id name with a colon") << "usb-FTDI_FT232R:A10K-if00-port0" << false;
    }
    void urlsAreTold() {
        QFETCH(QString, text);
        QFETCH(bool, url);
        QCOMPARE(isEndpointUrl(text), url);
    }

    void acceptedForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("url");
        QTest::newRow("tcp, port 502 by default")
            << "tcp://gateway.local" << Transport::ModbusTcp << "gateway.local" << 502
            << "tcp://gateway.local:502";
        QTest::newRow("tcp with port") << "tcp://192.168.1.20:1502" << Transport::ModbusTcp
                                       << "192.168.1.20" << 1502 << "tcp://192.168.1.20:1502";
        QTest::newRow("rtuovertcp") << "rtuovertcp://10.0.0.5:4001" << Transport::RtuOverTcp
                                    << "10.0.0.5" << 4001 << "rtuovertcp://10.0.0.5:4001";
        // The host is kept without its brackets, so endpointUrl has to put them back, or the
        // address's colons would run into the port's.
        QTest::newRow("bracketed IPv6")
            << "tcp://[::1]:5020" << Transport::ModbusTcp << "::1" << 5020 << "tcp://[::1]:5020";
        QTest::newRow("bracketed IPv6, default port") << "tcp://[fe80::1]" << Transport::ModbusTcp
                                                      << "fe80::1" << 502 << "tcp://[fe80::1]:502";
        QTest::newRow("scheme in capitals, trailing slash")
            << "RTUoverTCP://moxa:950/" << Transport::RtuOverTcp << "moxa" << 950
            << "rtuovertcp://moxa:950";
        QTest::newRow("highest port")
            << "tcp://h:65535" << Transport::ModbusTcp << "h" << 65535 << "tcp://h:65535";
        QTest::newRow("mbaps, port 802 by default")
            << "mbaps://gateway.local" << Transport::ModbusTcp << "gateway.local" << 802
            << "mbaps://gateway.local:802";
        QTest::newRow("mbaps with port, in capitals")
            << "MBAPS://[fd00::5]:8802/" << Transport::ModbusTcp << "fd00::5" << 8802
            << "mbaps://[fd00::5]:8802";
    }
    void acceptedForms() {
        QFETCH(QString, text);
        QFETCH(Transport, transport);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, url);
        const EndpointParse parsed = parseEndpointUrl(text);
        // A failed QVERIFY leaves the slot, so the dereferences below are reached only with an
        // endpoint.
        QVERIFY(parsed.endpoint);
        QCOMPARE(parsed.error, EndpointError::None);
        QCOMPARE(parsed.endpoint->transport, transport);
        QCOMPARE(parsed.endpoint->host, host);
        QCOMPARE(int(parsed.endpoint->port), port);
        QVERIFY(parsed.endpoint->networked());
        // Over TLS, its files given apart from the URL.
        QCOMPARE(parsed.endpoint->tls.has_value(), url.startsWith("mbaps://"));
        // Without TLS the left side settles it and tls is not dereferenced.
        QVERIFY(!parsed.endpoint->tls || parsed.endpoint->tls->certificate.isEmpty());
        QCOMPARE(endpointUrl(*parsed.endpoint), url);
    }

    void refusedForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<EndpointError>("error");
        QTest::newRow("udp") << "udp://h:502" << EndpointError::UnknownScheme;
        QTest::newRow("http") << "http://h" << EndpointError::UnknownScheme;
        QTest::newRow("nothing after scheme") << "tcp://" << EndpointError::MissingHost;
        QTest::newRow("port only") << "tcp://:502" << EndpointError::MissingHost;
        QTest::newRow("rtuovertcp needs a port") << "rtuovertcp://h" << EndpointError::MissingPort;
        // A colon promises a port, so the default does not step in for an empty one.
        QTest::newRow("colon without port") << "tcp://h:" << EndpointError::MissingPort;
        QTest::newRow("port 0") << "tcp://h:0" << EndpointError::BadPort;
        QTest::newRow("port too high") << "tcp://h:65536" << EndpointError::BadPort;
        QTest::newRow("port not a number") << "tcp://h:50x" << EndpointError::BadPort;
        QTest::newRow("IPv6 without brackets") << "tcp://::1:502" << EndpointError::BadHost;
        QTest::newRow("bracket not closed") << "tcp://[::1:502" << EndpointError::BadHost;
        QTest::newRow("IPv4 in brackets") << "tcp://[10.0.0.1]:502" << EndpointError::BadHost;
        QTest::newRow("IPv4 out of range") << "tcp://10.0.0.300" << EndpointError::BadHost;
        QTest::newRow("IPv4 too short") << "tcp://10.0.1" << EndpointError::BadHost;
        QTest::newRow("underscore in name") << "tcp://my_gw" << EndpointError::BadHost;
        QTest::newRow("blank in name") << "tcp://my gw" << EndpointError::BadHost;
        QTest::newRow("mbaps without host") << "mbaps://:802" << EndpointError::MissingHost;
        QTest::newRow("a path") << "tcp://h:502/unit/1" << EndpointError::TrailingText;
        QTest::newRow("a query") << "tcp://h?unit=1" << EndpointError::TrailingText;
        QTest::newRow("a user") << "tcp://admin@h" << EndpointError::TrailingText;
        QTest::newRow("text after brackets") << "tcp://[::1]x" << EndpointError::TrailingText;
    }
    void refusedForms() {
        QFETCH(QString, text);
        QFETCH(EndpointError, error);
        const EndpointParse parsed = parseEndpointUrl(text);
        QVERIFY(!parsed.endpoint);
        QCOMPARE(parsed.error, error);
    }
};

// No application object is created, which is enough as long as the rows only handle text.
QTEST_APPLESS_MAIN(TestEndpoint)
#include "test_endpoint.moc"
