/*
 * Writes a small file for each row and checks what endpointForDevice makes of it: a network
 * endpoint, one with the names of its TLS files, or the device at that very path. The rows work
 * out the expected file names from the same temporary folder the file is written to, so both slots
 * depend on it.
 */
#include "line/endpoint_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tlx::line;

Q_DECLARE_METATYPE(EndpointError)

// What a ports/comN file stands for: its first line's URL and, after an mbaps:// one, the lines
// naming its TLS files, relative to the file's folder.
class TestEndpointFile : public QObject {
    Q_OBJECT

private slots:
    void entries_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<EndpointError>("error");
        QTest::addColumn<QString>("url");     // empty: the serial device itself
        QTest::addColumn<QStringList>("tls"); // certificate, key, CA: empty without TLS
        const QString here = dir_.path();
        QTest::newRow("tcp://, the lines after it left alone as ever")
            << QByteArray("tcp://10.0.0.5\ncert=x\nanything\n") << EndpointError::None
            << "tcp://10.0.0.5:502" << QStringList{};
        QTest::newRow("not a URL: the device")
            << QByteArray("cert=a.crt\n") << EndpointError::None << "" << QStringList{};
        QTest::newRow("mbaps://, files beside the file")
            << QByteArray("mbaps://10.0.0.5\ncert=client.crt\nkey=client.key\nca=ca.crt\n")
            << EndpointError::None << "mbaps://10.0.0.5:802"
            << QStringList{here + "/client.crt", here + "/client.key", here + "/ca.crt"};
        // Relative names come out absolute and without their "..": with the file in /tmp/x,
        // ../pki/ca.crt is expected as /tmp/pki/ca.crt, while /etc/k.key stays as it is. The last
        // line needs no line end.
        QTest::newRow("any order, CRLF, blanks, a path up and one absolute")
            << QByteArray("mbaps://gw:8802\r\n\r\n ca = ../pki/ca.crt\r\nkey=/etc/k.key\r\n"
                          "cert=sub/c.crt")
            << EndpointError::None << "mbaps://gw:8802"
            << QStringList{here + "/sub/c.crt", "/etc/k.key",
                           QFileInfo(here).absolutePath() + "/pki/ca.crt"};
        QTest::newRow("a file missing") << QByteArray("mbaps://gw\ncert=c.crt\nkey=k.key\n")
                                        << EndpointError::TlsLines << "" << QStringList{};
        QTest::newRow("no files at all")
            << QByteArray("mbaps://gw\n") << EndpointError::TlsLines << "" << QStringList{};
        QTest::newRow("a file twice")
            << QByteArray("mbaps://gw\ncert=c.crt\ncert=d.crt\nkey=k.key\nca=ca.crt\n")
            << EndpointError::TlsLines << "" << QStringList{};
        QTest::newRow("a line of something else")
            << QByteArray("mbaps://gw\ncert=c.crt\nkey=k.key\nca=ca.crt\nverify=no\n")
            << EndpointError::TlsLines << "" << QStringList{};
        QTest::newRow("an empty name") << QByteArray("mbaps://gw\ncert=\nkey=k.key\nca=ca.crt\n")
                                       << EndpointError::TlsLines << "" << QStringList{};
        // The key and CA lines are missing too, yet port 0 is what gets told.
        QTest::newRow("a bad URL is told before the lines")
            << QByteArray("mbaps://gw:0\ncert=c.crt\n") << EndpointError::BadPort << ""
            << QStringList{};
    }
    void entries() {
        QFETCH(QByteArray, content);
        QFETCH(EndpointError, error);
        QFETCH(QString, url);
        QFETCH(QStringList, tls);
        const QString path = dir_.filePath("com3");
        QFile file(path);
        // The rows share one path, so what an earlier row wrote must go first.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the buffered bytes; endpointForDevice opens the path by itself and would
        // otherwise miss them.
        file.close();

        const EndpointParse parsed = endpointForDevice(path);
        QCOMPARE(parsed.error, error);
        if (error != EndpointError::None) {
            QVERIFY(!parsed.endpoint);
            return;
        }
        QVERIFY(parsed.endpoint);
        QCOMPARE(parsed.endpoint->networked() ? endpointUrl(*parsed.endpoint) : QString(), url);
        // Either the URL or the device path is set, never both.
        QCOMPARE(parsed.endpoint->device, url.isEmpty() ? path : QString());
        // The order is that of the tls column, whatever the order of the lines in the file.
        const QStringList files =
            parsed.endpoint->tls ? QStringList{parsed.endpoint->tls->certificate,
                                               parsed.endpoint->tls->key, parsed.endpoint->tls->ca}
                                 : QStringList{};
        QCOMPARE(files, tls);
    }

private:
    QTemporaryDir dir_;
};

QTEST_APPLESS_MAIN(TestEndpointFile)
#include "test_endpoint_file.moc"
