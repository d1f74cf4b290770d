/*
 * Checks the three functions that settle what a client may do, each called directly with no socket
 * or certificate. derUtf8String turns DER bytes into text or into no value, roleRight looks such a
 * text up in the configured roles, and plainRight compares a peer address with the writers'
 * subnets. The cases concentrate on the fallbacks: malformed bytes, a role that is not configured
 * and an address outside the subnets must not end in a right to write.
 */
#include "monitor/gateway/client_rights.h"

#include <QtTest>

using namespace tlx::monitor;
using namespace tlx::monitor::gateway;

Q_DECLARE_METATYPE(ServeRight)
Q_DECLARE_METATYPE(std::optional<QString>)

// A client's right on a shared line: by its address on the plain listener, by the role its
// certificate carries on the TLS one.
class TestClientRights : public QObject {
    Q_OBJECT

private slots:
    void utf8String_data() {
        QTest::addColumn<QByteArray>("der");
        QTest::addColumn<std::optional<QString>>("text");
        // Tag 0x0c is a UTF8String and 0x08 its length, followed by the eight bytes of the text.
        QTest::newRow("operator") << QByteArray::fromHex("0c086f70657261746f72")
                                  << std::optional<QString>("operator");
        // A string of length zero is a valid value, distinct from the missing value that malformed
        // input gives.
        QTest::newRow("empty") << QByteArray::fromHex("0c00") << std::optional<QString>("");
        QTest::newRow("not ASCII")
            << QByteArray::fromHex("0c04c3a46e64") << std::optional<QString>(QStringLiteral("änd"));
        const QByteArray longRole(200, 'r');
        // Lengths above 127 need the long form: 0x81 says that one length byte follows, and 0xc8
        // is 200.
        QTest::newRow("long form") << QByteArray::fromHex("0c81c8") + longRole
                                   << std::optional<QString>(QString::fromLatin1(longRole));
        // The same content as the first row under tag 0x13: the type alone makes it unacceptable.
        QTest::newRow("PrintableString")
            << QByteArray::fromHex("13086f70657261746f72") << std::optional<QString>();
        // The length promises eight bytes but only four follow.
        QTest::newRow("cut short") << QByteArray::fromHex("0c086f7065") << std::optional<QString>();
        // The length covers two of the four bytes; the rest is not ignored but makes the whole
        // value invalid.
        QTest::newRow("bytes after it")
            << QByteArray::fromHex("0c026f7065") << std::optional<QString>();
        QTest::newRow("length of five bytes")
            << QByteArray::fromHex("0c850000000001") << std::optional<QString>();
        QTest::newRow("nothing") << QByteArray() << std::optional<QString>();
    }

    void utf8String() {
        QFETCH(QByteArray, der);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(derUtf8String(der), text);
    }

    void roleGivesRight_data() {
        QTest::addColumn<std::optional<QString>>("role");
        QTest::addColumn<ServeRight>("noRole");
        QTest::addColumn<ServeRight>("right");
        const std::optional<QString> none;
        QTest::newRow("operator") << std::optional<QString>("operator") << ServeRight::Read
                                  << ServeRight::Write;
        // A configured role overrides noRole both ways: here it raises None to Read, and the next
        // row lowers Read to None.
        QTest::newRow("viewer") << std::optional<QString>("viewer") << ServeRight::None
                                << ServeRight::Read;
        QTest::newRow("barred") << std::optional<QString>("barred") << ServeRight::Read
                                << ServeRight::None;
        // Role names are compared with their case, so this one matches no entry and falls back to
        // noRole.
        QTest::newRow("unknown role")
            << std::optional<QString>("Operator") << ServeRight::Read << ServeRight::Read;
        QTest::newRow("no role, read") << none << ServeRight::Read << ServeRight::Read;
        QTest::newRow("no role, none") << none << ServeRight::None << ServeRight::None;
        // The file cannot say so; should it ever, a certificate without a role still never writes.
        QTest::newRow("no role, write") << none << ServeRight::Write << ServeRight::Read;
    }

    void roleGivesRight() {
        QFETCH(std::optional<QString>, role);
        QFETCH(ServeRight, noRole);
        QFETCH(ServeRight, right);
        ServeTlsConfig tls;
        tls.roles = {{"operator", ServeRight::Write},
                     {"viewer", ServeRight::Read},
                     {"barred", ServeRight::None}};
        tls.noRole = noRole;
        QCOMPARE(roleRight(tls, role), right);
    }

    void addressGivesRight() {
        ServeConfig serve;
        serve.writers = {QHostAddress::parseSubnet("127.0.0.1/32"),
                         QHostAddress::parseSubnet("10.4.0.0/16")};
        QCOMPARE(plainRight(serve, QHostAddress("127.0.0.1")), ServeRight::Write);
        QCOMPARE(plainRight(serve, QHostAddress("::ffff:10.4.9.1")), ServeRight::Write);
        QCOMPARE(plainRight(serve, QHostAddress("10.5.0.1")), ServeRight::Read);
        // With no writers configured even the local machine only reads.
        QCOMPARE(plainRight(ServeConfig{}, QHostAddress("127.0.0.1")), ServeRight::Read);
    }
};

QTEST_GUILESS_MAIN(TestClientRights)
#include "test_client_rights.moc"
