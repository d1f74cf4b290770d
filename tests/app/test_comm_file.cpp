/*
 * Checks how the port settings are parsed from bytes, formatted to bytes, and carried through a
 * real file. Qt Test calls parse() once for each row of parse_data(), where an empty optional
 * stands for refused content. The file test works in temporary folders, so it leaves nothing
 * behind.
 */
#include "app/comm_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tlx;

// Lets the optional travel through the test table's QVariant; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::optional<CommSettings>)

class TestCommFile : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<CommSettings>>("settings");
        const std::optional<CommSettings> none;
        QTest::newRow("written form")
            << QByteArray("4,19200\r\n") << std::optional(CommSettings{4, 19200});
        // The parser takes a rate of 0 as it is; it checks the form, not whether a port could use
        // the rate.
        QTest::newRow("rate 0") << QByteArray("3,0\r\n") << std::optional(CommSettings{3, 0});
        QTest::newRow("no line end")
            << QByteArray("2,2400") << std::optional(CommSettings{2, 2400});
        // A line end separates the two fields just as a comma does.
        QTest::newRow("fields on two lines")
            << QByteArray("5\r\n9600\r\n") << std::optional(CommSettings{5, 9600});
        QTest::newRow("blanks") << QByteArray(" 7 , 4800 \n")
                                << std::optional(CommSettings{7, 4800});
        // -32768 is the lowest signed 16-bit value and still passes.
        QTest::newRow("negative") << QByteArray("-1,-32768\r\n")
                                  << std::optional(CommSettings{-1, -32768});
        QTest::newRow("extra fields ignored")
            << QByteArray("1,9600,8\r\n") << std::optional(CommSettings{1, 9600});
        QTest::newRow("empty") << QByteArray() << none;
        QTest::newRow("one field") << QByteArray("4\r\n") << none;
        QTest::newRow("not a number") << QByteArray("COM4,9600\r\n") << none;
        // 38400 is above 32767, the highest signed 16-bit value, so the whole content is refused.
        QTest::newRow("beyond 16 bits") << QByteArray("4,38400\r\n") << none;
        QTest::newRow("fraction") << QByteArray("4.5,9600\r\n") << none;
        QTest::newRow("binary") << QByteArray::fromHex("00FF1A2C0D0A") << none;
        // What follows two good fields does not matter, whether blanks or, in the next row, bytes
        // that are no text.
        QTest::newRow("valid line, then more")
            << (QByteArray("4,19200\r\n") + QByteArray(1000, ' '))
            << std::optional(CommSettings{4, 19200});
        QTest::newRow("valid line, then binary")
            << (QByteArray("6,9600\r\n") + QByteArray(100000, '\xFF'))
            << std::optional(CommSettings{6, 9600});
        QTest::newRow("second field cut by the bound")
            << (QByteArray("4,") + QByteArray(300, '1')) << none;
        // The same line parses without the blanks in front, so leading blanks use up the bounded
        // part of the content.
        QTest::newRow("fields past the bound")
            << (QByteArray(300, ' ') + QByteArray("4,19200\r\n")) << none;
    }
    void parse() {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<CommSettings>, settings);
        QCOMPARE(parseCommFile(content), settings);
    }

    void writtenBytes() {
        // Comparing the whole byte sequence also pins the separator and the line end.
        QCOMPARE(formatCommFile({4, 19200}), QByteArray::fromHex("342C31393230300D0A"));
        QCOMPARE(formatCommFile({-3, 9600}), QByteArray("-3,9600\r\n"));
    }

    void fileRoundTripAndFailures() {
        QTemporaryDir dir;
        const QString path = commFilePath(dir.path());
        // Nothing has been written yet: a missing file gives an empty optional, not default
        // settings.
        QCOMPARE(readCommFile(path), std::nullopt);
        QVERIFY(writeCommFile(path, {2, 9600}));
        QCOMPARE(readCommFile(path), std::optional(CommSettings{2, 9600}));

        // A folder in the file's place: nothing reads, and Save fails instead of pretending.
        QTemporaryDir other;
        const QString blocked = commFilePath(other.path());
        QVERIFY(QDir().mkdir(blocked));
        QCOMPARE(readCommFile(blocked), std::nullopt);
        QVERIFY(!writeCommFile(blocked, {2, 9600}));
    }
};

QTEST_GUILESS_MAIN(TestCommFile)
#include "test_comm_file.moc"
