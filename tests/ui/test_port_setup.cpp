/*
 * Checks how the window picks, opens and saves its serial port, from the contents of comm.set
 * through the two lists to the port and back to the file. The fixture takes the file's bytes,
 * where a null array means no file, and loads the window at once unless its second argument is
 * false; the test then prepares the ground and calls load() itself. The test port logs operations
 * as text in ops, and tests of a later reopening clear that log first so that the opening at start
 * is not counted. Results are read from the log, CommOK, the message boxes and the file.
 */
#include "support/window_fixture.h"

#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using namespace tlx;
using tlx::test::WindowFixture;

namespace {

// The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each time the port was opened: "COMn settings", from the port number and the settings set
// before it. What the window asks of the port in between is its own affair.
QStringList openings(const QStringList& ops) {
    // Port and settings carry over from one opening to the next. The log "CommPort=4",
    // "Settings=19200,N,8,1", "PortOpen=true" gives the single entry "COM4 19200,N,8,1"; a second
    // "PortOpen=true" without new settings would repeat it.
    QStringList opened;
    QString port;
    QString settings;
    for (const QString& op : ops) {
        if (op.startsWith("CommPort="))
            port = "COM" + op.section('=', 1);
        else if (op.startsWith("Settings="))
            settings = op.section('=', 1);
        else if (op == "PortOpen=true")
            opened << port + ' ' + settings;
    }
    return opened;
}

// The port is closed before another is chosen, then opened there, its event threshold set.
void verifyReopened(const QStringList& ops, const QString& opening) {
    QCOMPARE(openings(ops), QStringList{opening});
    const qsizetype closed = ops.indexOf("PortOpen=false");
    // indexOf gives -1 when nothing matches, and -1 would pass the comparison that follows, so the
    // close must be found first.
    QVERIFY(closed >= 0);
    QVERIFY(closed < ops.indexOf(QRegularExpression("CommPort=\\d+")));
    // The last threshold entry is the one that counts, as the threshold may also be set before the
    // port opens.
    QVERIFY(ops.indexOf("PortOpen=true") < ops.lastIndexOf("RThreshold=1"));
}

} // namespace

class TestPortSetup : public QObject {
    Q_OBJECT
private slots:
    void startUpOrderWithStoredPort() {
        WindowFixture f("4,19200\r\n");
        QCOMPARE(openings(f.port.ops), QStringList{"COM4 19200,N,8,1"});
        QCOMPARE(f.port.threshold, qint16(1));
        QCOMPARE(f.text("Combo1"), QStringLiteral("COM4"));
        // The list begins with COM1, so COM4 sits at index 3. In the baud list 4800, 9600, 14400
        // and 19200 have the indexes 0 to 3.
        QCOMPARE(f.get<QComboBox>("Combo1")->currentIndex(), 3);
        QCOMPARE(f.get<QComboBox>("Combo2")->currentIndex(), 3);
        QCOMPARE(f.text("txtStationID"), QStringLiteral("1"));
        QVERIFY(f.port.open);
        QVERIFY(f.window->exchange().CommOK);
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void startUpBaudRates_data() {
        QTest::addColumn<QByteArray>("commSet");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("baudIndex");
        QTest::newRow("rate 0 means 9600") << QByteArray("3,0\r\n") << "9600,N,8,1" << 1;
        // A rate missing from the list is still used for the port; only the list shows no choice,
        // index -1.
        QTest::newRow("rate none of the list") << QByteArray("3,2400\r\n") << "2400,N,8,1" << -1;
        QTest::newRow("4800") << QByteArray("3,4800\r\n") << "4800,N,8,1" << 0;
    }
    void startUpBaudRates() {
        QFETCH(QByteArray, commSet);
        QFETCH(QString, settings);
        QFETCH(int, baudIndex);
        WindowFixture f(commSet);
        QCOMPARE(f.port.settings, settings);
        QCOMPARE(f.get<QComboBox>("Combo2")->currentIndex(), baudIndex);
        QVERIFY(f.port.open);
    }

    void brokenOrMissingFileStartsWithNoPort_data() {
        QTest::addColumn<QByteArray>("commSet");
        // A null array leaves no file at all, while the empty array in the next row creates a file
        // without content.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("one field") << QByteArray("4\r\n");
        QTest::newRow("text") << QByteArray("COM4,9600\r\n");
        // 99999 is above 32767, the most a qint16 can hold.
        QTest::newRow("out of range") << QByteArray("4,99999\r\n");
        QTest::newRow("binary") << QByteArray::fromHex("00FFFE2C00");
    }
    void brokenOrMissingFileStartsWithNoPort() {
        QFETCH(QByteArray, commSet);
        WindowFixture f(commSet);
        QCOMPARE(f.get<QComboBox>("Combo1")->currentIndex(), -1);
        // The field shows COM4 although no entry is chosen, so its text alone does not tell
        // whether a port is selected; the index does.
        QCOMPARE(f.text("Combo1"), QStringLiteral("COM4"));
        QCOMPARE(f.port.settings, QStringLiteral("9600,N,8,1"));
        QVERIFY(!f.port.open);
        QVERIFY(!f.window->exchange().CommOK);
        QVERIFY(f.boxes.shown.isEmpty());
        // Starting up must neither create a missing file nor repair or replace a broken one.
        QCOMPARE(fileContent(f.commPath()), commSet.isNull() ? QByteArray("<missing>") : commSet);
    }

    void storedPortNotInTheListStaysClosed() {
        // No entry is named COM17 here, so the stored number finds nothing to select and the port
        // is never opened.
        WindowFixture f("17,9600\r\n");
        QCOMPARE(f.get<QComboBox>("Combo1")->currentIndex(), -1);
        QVERIFY(!f.port.ops.contains("PortOpen=true"));
        QVERIFY(!f.window->exchange().CommOK);
    }

    // Ports above COM16 (here ports/comN links) follow the sixteen in number order, read again
    // each time the list opens; comm.set naming one chooses it at start, Save stores its number,
    // and the chosen entry stays while its device is away.
    void portsAbove16FollowTheSixteen() {
        WindowFixture f("23,9600\r\n", false);
        auto* list = f.get<QComboBox>("Combo1");
        QCOMPARE(list->count(), 16);
        const QDir ports(f.dir.filePath("ports"));
        QVERIFY(QDir(f.dir.path()).mkpath("ports"));
        // The links are made with 40 before 23 to show that the list sorts by number, and com17
        // points to a target that does not exist, so it must not be listed.
        QVERIFY(QFile::link("/dev/null", ports.filePath("com40")));
        QVERIFY(QFile::link("/dev/null", ports.filePath("com23")));
        QVERIFY(QFile::link(ports.filePath("absent"), ports.filePath("com17")));
        // Opening the popup is what makes the window read the ports again; closing it at once
        // leaves the choice as it was.
        const auto reopenList = [list] {
            list->showPopup();
            list->hidePopup();
        };
        reopenList();
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        QCOMPARE(entries.mid(0, 16).join(','), "COM1,COM2,COM3,COM4,COM5,COM6,COM7,COM8,COM9,"
                                               "COM10,COM11,COM12,COM13,COM14,COM15,COM16");
        QCOMPARE(entries.mid(16), (QStringList{"COM23", "COM40"}));
        QCOMPARE(list->itemData(16, Qt::ToolTipRole).toString(), ports.filePath("com23"));

        // Loading comes only now, when COM23 is in the list and can be found: it follows the
        // sixteen fixed entries, hence index 16.
        f.window->load();
        QCOMPARE(list->currentIndex(), 16);
        QCOMPARE(f.window->portSetup().CommNum, qint16(23));
        // The system keeps no name for /dev/null: the chosen port's device is the list's tooltip.
        QCOMPARE(list->toolTip(), ports.filePath("com23"));
        QVERIFY(f.port.ops.contains("CommPort=23"));
        QVERIFY(f.window->exchange().CommOK);
        f.click("cmdCom");
        QCOMPARE(fileContent(f.commPath()), QByteArray("23,9600\r\n"));

        QVERIFY(QFile::remove(ports.filePath("com40")));
        QVERIFY(QFile::remove(ports.filePath("com23")));
        reopenList();
        // Sixteen fixed entries and the chosen COM23 make 17; COM40 was not chosen and goes with
        // its link.
        QCOMPARE(list->count(), 17);
        QCOMPARE(list->itemText(16), "COM23");
        QCOMPARE(list->currentIndex(), 16);
        list->setCurrentIndex(3);
        // Setting the index in code is not a choice by the user, so the handler is called
        // directly. With COM4 chosen, nothing holds COM23 any longer and the next opening of the
        // list drops it.
        f.window->Combo1_Click();
        reopenList();
        QCOMPARE(list->count(), 16);
    }

    void choosingAnotherPortReopensAtTheSameRate() {
        WindowFixture f("4,19200\r\n");
        f.port.ops.clear();
        // The baud list is moved to 4800 on purpose: choosing a port keeps the rate in use, 19200,
        // and the list's rate counts only on Save. The file too stays as it was until then.
        f.get<QComboBox>("Combo2")->setCurrentIndex(0);
        f.get<QComboBox>("Combo1")->setCurrentIndex(1);
        f.window->Combo1_Click();
        verifyReopened(f.port.ops, "COM2 19200,N,8,1");
        QCOMPARE(f.window->portSetup().CommNum, qint16(2));
        QCOMPARE(fileContent(f.commPath()), QByteArray("4,19200\r\n"));
    }

    void failedOpenIsNotReportedUntilARequest() {
        WindowFixture f("1,9600\r\n", false);
        f.port.openable = false;
        f.window->load();
        // CommOK stays true after a failed opening at start. The first request finds the port
        // closed, shows the message with the port's own failure text as detail, and only then
        // clears the flag.
        QVERIFY(f.window->exchange().CommOK);
        QVERIFY(f.boxes.shown.isEmpty());
        f.click("comDoOnce");
        QCOMPARE(f.boxes.texts(), QStringList{Exchange::ClosedPortMessage});
        QCOMPARE(f.boxes.shown.first().detail, f.port.failure);
        QVERIFY(!f.window->exchange().CommOK);
    }

    void saveWritesTheFile() {
        WindowFixture f("4,19200\r\n");
        f.get<QComboBox>("Combo1")->setCurrentIndex(1);
        f.get<QComboBox>("Combo2")->setCurrentIndex(1);
        // Index 1 is COM2 in one list and 9600 in the other. Unlike choosing a port, Save takes
        // over both, reopens the port and writes "2,9600".
        f.port.ops.clear();
        f.click("cmdCom");
        verifyReopened(f.port.ops, "COM2 9600,N,8,1");
        QCOMPARE(fileContent(f.commPath()), QByteArray("2,9600\r\n"));
        QCOMPARE(f.boxes.shown,
                 (QList<MessageBoxSpec>{
                     {"串口设置保存成功", "系统提示", MessageBoxSpec::Icon::None, {}}}));
        QVERIFY(f.window->exchange().CommOK);
    }

    // 2400 is not in the list, so no rate is selected and Save falls back to 4800, not to the 2400
    // in use nor to the 9600 that a stored 0 means at start.
    void saveWithoutBaudStores4800() {
        WindowFixture f("3,2400\r\n");
        f.click("cmdCom");
        QCOMPARE(fileContent(f.commPath()), QByteArray("3,4800\r\n"));
    }

    void saveWithoutPortChangesNothing() {
        WindowFixture f("17,9600\r\n");
        f.click("cmdCom");
        QCOMPARE(f.boxes.texts(), QStringList{"请选择端口"});
        QCOMPARE(fileContent(f.commPath()), QByteArray("17,9600\r\n"));
        QVERIFY(!f.port.open);
        QVERIFY(!f.window->exchange().CommOK);
    }

    void saveWhenThePortWillNotClose() {
        WindowFixture f("4,19200\r\n");
        // Set after start-up, so the port is open and Save fails at closing it. The whole list of
        // boxes is compared, which also rules out a success message after the warning.
        f.port.closable = false;
        f.click("cmdCom");
        QCOMPARE(f.boxes.shown, (QList<MessageBoxSpec>{{"所选的串行端口已被其他设备所使用!",
                                                        "系统信息",
                                                        MessageBoxSpec::Icon::Warning,
                                                        {}}}));
        QCOMPARE(fileContent(f.commPath()), QByteArray("4,19200\r\n"));
    }

    void saveThatCannotWriteSaysSo() {
        WindowFixture f(QByteArray(), false);
        // A directory in the place of comm.set cannot be opened for writing. It has to exist
        // before load(), hence the fixture's false.
        QVERIFY(QDir().mkdir(f.commPath()));
        f.window->load();
        // Without a chosen port Save would stop at asking for one and never reach the file.
        f.get<QComboBox>("Combo1")->setCurrentIndex(0);
        f.click("cmdCom");
        QCOMPARE(f.boxes.shown,
                 (QList<MessageBoxSpec>{
                     {"串口设置保存失败", "系统提示", MessageBoxSpec::Icon::None, {}}}));
        QVERIFY(QFileInfo(f.commPath()).isDir());
    }

    void savedSettingsComeBackAtTheNextStart() {
        QTemporaryDir dir;
        {
            WindowFixture f("1,9600\r\n");
            f.get<QComboBox>("Combo1")->setCurrentIndex(6);
            f.get<QComboBox>("Combo2")->setCurrentIndex(2);
            f.click("cmdCom");
            // The saved file is copied out before the inner scope ends and destroys its fixture;
            // its bytes then start the second window. Indexes 6 and 2 come back as COM7 and 14400.
            QFile::copy(f.commPath(), dir.filePath("comm.set"));
        }
        WindowFixture again(fileContent(dir.filePath("comm.set")));
        QCOMPARE(again.text("Combo1"), QStringLiteral("COM7"));
        QCOMPARE(again.text("Combo2"), QStringLiteral("14400"));
    }

    // Only a choice from a list counts: what is typed into its field, leaving the field and
    // Return choose nothing, open nothing and change no rate.
    void editFieldsChooseNothing_data() {
        QTest::addColumn<QByteArray>("commSet");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("returnKey");
        // What the file holds after a final Save, which reveals the choice the window really has.
        // From 2400 it is 4800, the fallback for no selected rate, even with 9600 typed; with no
        // port chosen Save writes no file.
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("baud field left") << QByteArray("1,2400\r\n") << "Combo2" << QString()
                                         << false << QByteArray("1,4800\r\n");
        QTest::newRow("baud field Return") << QByteArray("1,2400\r\n") << "Combo2" << QString()
                                           << true << QByteArray("1,4800\r\n");
        QTest::newRow("9600 typed, Return") << QByteArray("1,2400\r\n") << "Combo2"
                                            << "9600" << true << QByteArray("1,4800\r\n");
        QTest::newRow("port field left")
            << QByteArray() << "Combo1" << QString() << false << QByteArray("<missing>");
        QTest::newRow("COM7 typed, Return") << QByteArray() << "Combo1"
                                            << "COM7" << true << QByteArray("<missing>");
        QTest::newRow("COM7 typed over COM4, left") << QByteArray("4,9600\r\n") << "Combo1"
                                                    << "COM7" << false << QByteArray("4,9600\r\n");
    }
    void editFieldsChooseNothing() {
        QFETCH(QByteArray, commSet);
        QFETCH(QString, list);
        QFETCH(QString, typed);
        QFETCH(bool, returnKey);
        QFETCH(QByteArray, saved);
        WindowFixture f(commSet);
        f.window->show();
        // The field can only take the keyboard focus in an active window.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        auto* combo = f.get<QComboBox>(list);
        const int portIndex = f.get<QComboBox>("Combo1")->currentIndex();
        const int baudIndex = f.get<QComboBox>("Combo2")->currentIndex();
        const bool commOk = f.window->exchange().CommOK;
        const qint16 rate = f.window->portSetup().CommRate;
        // Drops what start-up logged, so that an empty log later proves the field caused no port
        // operation.
        f.port.ops.clear();

        combo->lineEdit()->setFocus();
        QVERIFY(combo->lineEdit()->hasFocus());
        // A null text means the row types nothing and only enters and leaves the field.
        if (!typed.isNull()) {
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo->lineEdit(), typed);
        }
        if (returnKey)
            QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        // Moving the focus makes the field lose it without a click, which would send a request and
        // add to the log.
        f.get<QPushButton>("comDoOnce")->setFocus();
        QVERIFY(!combo->lineEdit()->hasFocus());

        QCOMPARE(f.get<QComboBox>("Combo1")->currentIndex(), portIndex);
        QCOMPARE(f.get<QComboBox>("Combo2")->currentIndex(), baudIndex);
        QCOMPARE(f.port.ops, QStringList());
        QCOMPARE(f.window->exchange().CommOK, commOk);
        QCOMPARE(f.window->portSetup().CommRate, rate);
        // Save comes last because it may itself reopen the port and change the rate checked above.
        f.click("cmdCom");
        QCOMPARE(fileContent(f.commPath()), saved);
    }

    void choosingFromTheListStillOpensThePort() {
        // Braces keep this from being read as the declaration of a function. Without a file no
        // entry is chosen, so the Down key moves from index -1 to 0, COM1, and counts as a user's
        // choice: the port opens with no direct call of the handler.
        WindowFixture f{QByteArray()};
        f.window->show();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        auto* combo = f.get<QComboBox>("Combo1");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(f.port.open);
        QCOMPARE(f.window->portSetup().CommNum, qint16(1));
        QVERIFY(f.window->exchange().CommOK);
    }
};

QTEST_MAIN(TestPortSetup)
#include "test_port_setup.moc"
