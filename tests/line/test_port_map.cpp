/*
 * Checks which device path a COM port number leads to, with and without a ports folder beside the
 * program. The folder is filled once, before the rows are built, and each row then picks either
 * that directory or one that does not exist. An entry in the folder takes precedence over the
 * built-in table.
 */
#include "line/port_map.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using tlx::line::devicePathFor;

class TestPortMap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void devicePath_data();
    void devicePath();

private:
    // Holds the ports folder for the whole run and removes it when the test object goes.
    QTemporaryDir dir_;
};

// ports/com2 links to a device, ports/com3 is a device file itself, ports/com4 dangles,
// ports/COM5 has the wrong case and ports/com17 adds a port after the sixteen of the table.
void TestPortMap::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("ports")));
    const QString ports = dir_.filePath(QStringLiteral("ports"));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), ports + QStringLiteral("/com2")));
    QFile device(ports + QStringLiteral("/com3"));
    QVERIFY(device.open(QIODevice::WriteOnly));
    device.close();
    // The target is never created; making a link does not require it to exist.
    QVERIFY(QFile::link(dir_.filePath(QStringLiteral("gone")), ports + QStringLiteral("/com4")));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), ports + QStringLiteral("/COM5")));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), ports + QStringLiteral("/com17")));
}

void TestPortMap::devicePath_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("withPorts");
    QTest::addColumn<QString>("expected");

    const QString ports = dir_.filePath(QStringLiteral("ports"));
    // The table has three runs: 1 to 8 are ttyUSB, 9 to 12 ttyACM, 13 to 16 ttyS, each counted
    // from 0. So 12 gives 12 - 9 = 3, ttyACM3.
    QTest::newRow("COM1") << 1 << false << "/dev/ttyUSB0";
    QTest::newRow("COM8") << 8 << false << "/dev/ttyUSB7";
    QTest::newRow("COM9") << 9 << false << "/dev/ttyACM0";
    QTest::newRow("COM12") << 12 << false << "/dev/ttyACM3";
    QTest::newRow("COM13") << 13 << false << "/dev/ttyS0";
    QTest::newRow("COM16") << 16 << false << "/dev/ttyS3";
    QTest::newRow("0") << 0 << false << QString();
    QTest::newRow("17") << 17 << false << QString();
    QTest::newRow("-1") << -1 << false << QString();
    QTest::newRow("link wins") << 2 << true << ports + "/com2";
    QTest::newRow("device file wins") << 3 << true << ports + "/com3";
    // QFile::exists() follows links and is false for this one, so an existence check alone would
    // fall back to the table.
    QTest::newRow("dangling link wins") << 4 << true << ports + "/com4";
    QTest::newRow("upper case name ignored") << 5 << true << "/dev/ttyUSB4";
    QTest::newRow("no entry, default") << 1 << true << "/dev/ttyUSB0";
    // The same number gives an empty path without the folder, so the limit of sixteen binds only
    // the table.
    QTest::newRow("17 with ports") << 17 << true << ports + "/com17";
}

void TestPortMap::devicePath() {
    QFETCH(int, number);
    QFETCH(bool, withPorts);
    QFETCH(QString, expected);

    // "nowhere" is never created, which leaves just the table to answer.
    const QString programDir = withPorts ? dir_.path() : dir_.filePath(QStringLiteral("nowhere"));
    QCOMPARE(devicePathFor(qint16(number), programDir), expected);
}

QTEST_GUILESS_MAIN(TestPortMap)
#include "test_port_map.moc"
