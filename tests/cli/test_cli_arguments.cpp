/*
 * Checks two parsers: one turns a text such as "1,2,5-8" into station numbers, the other turns a
 * port argument into a device path. Both are driven by tables: a _data slot fills the rows, and Qt
 * Test runs the slot of the same name once per row. The port rows run against a temporary settings
 * folder, built anew for each row.
 */
#include "cli/station_list.h"
#include "line/port_argument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tlx::cli;

class TestCliArguments : public QObject {
    Q_OBJECT

private slots:
    void stationLists_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("stations"); // empty: refused
        QTest::newRow("one") << "1" << QList<int>{1};
        QTest::newRow("list and range") << "1,2,5-8" << QList<int>{1, 2, 5, 6, 7, 8};
        QTest::newRow("blanks around parts") << " 3 , 4 " << QList<int>{3, 4};
        QTest::newRow("highest") << "247" << QList<int>{247};
        QTest::newRow("zero") << "0" << QList<int>{};
        QTest::newRow("past the highest") << "248" << QList<int>{};
        QTest::newRow("backwards range") << "8-5" << QList<int>{};
        // The range expands to 2 and 3, so the last part names 3 a second time; the list is
        // refused, not merged into 1, 2, 3.
        QTest::newRow("repeated") << "1,2-3,3" << QList<int>{};
        QTest::newRow("empty part") << "1,,2" << QList<int>{};
        QTest::newRow("negative") << "-1" << QList<int>{};
        QTest::newRow("hex") << "0x10" << QList<int>{};
        // The closing parentheses call the lambda at once, so the row stores the finished list of
        // 247 numbers.
        QTest::newRow("whole bus") << "1-247" << [] {
            QList<int> all;
            for (int s = 1; s <= 247; ++s)
                all.append(s);
            return all;
        }();
    }

    void stationLists() {
        QFETCH(QString, text);
        QFETCH(QList<int>, stations);
        const auto parsed = parseStationList(text);
        // A refusal carries no value and becomes the empty list here, which is how the refused
        // rows are written.
        QCOMPARE(parsed.value_or(QList<int>{}), stations);
    }

    // COMn goes through the window's device map, ports/comN in the settings folder first; a bare
    // name stays inside the device folders.
    void portArguments_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("device"); // "<dir>" stands for the settings folder
        QTest::newRow("COM1 linked in the settings folder") << "COM1"
                                                            << "<dir>/ports/com1";
        QTest::newRow("com3 from the table") << "com3"
                                             << "/dev/ttyUSB2";
        QTest::newRow("COM13") << "COM13"
                               << "/dev/ttyS0";
        QTest::newRow("COM17 has no device") << "COM17"
                                             << "";
        QTest::newRow("COM23 linked in the settings folder") << "COM23"
                                                             << "<dir>/ports/com23";
        QTest::newRow("a path as given") << "/dev/ttyACM0"
                                         << "/dev/ttyACM0";
        QTest::newRow("a bare name") << "ttyUSB0"
                                     << "/dev/ttyUSB0";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void portArguments() {
        QFETCH(QString, value);
        QFETCH(QString, device);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("ports"));
        // Empty files suffice as links. COM13 and COM17 get none: the first falls through to
        // /dev/ttyS0, the second to an empty result.
        for (const char* name : {"ports/com1", "ports/com23"}) {
            QFile link(dir.filePath(name));
            QVERIFY(link.open(QIODevice::WriteOnly));
        }
        device.replace("<dir>", dir.path());
        QCOMPARE(tlx::line::resolvePortArgument(value, dir.path()), device);
    }
};

QTEST_GUILESS_MAIN(TestCliArguments)
#include "test_cli_arguments.moc"
