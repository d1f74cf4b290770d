#include "app/comm_file.h"
#include "app/settings_folder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tlx;

namespace {
const char* const RootWritesAnywhere =
    "root writes into read-only folders: ctest runs this as nobody";
}

// Where comm.set and ports/ live, with a configuration folder of the test's own. The test
// program's name is not the tool's: the folder is the tool's whichever program asks.
class TestSettingsFolder : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

    QString configFolder() const {
        return QDir(config_.path()).filePath(QStringLiteral("tlx3097"));
    }

    static bool makeReadOnly(const QString& dir) {
        return QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    static void makeWritable(const QString& dir) {
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    void chosenFolder_data() {
        QTest::addColumn<bool>("commSetPresent");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("programFolderWins");
        QTest::newRow("writable, no comm.set") << false << true << true;
        QTest::newRow("writable, comm.set present") << true << true << true;
        QTest::newRow("read-only, comm.set present") << true << false << true;
        QTest::newRow("read-only, no comm.set") << false << false << false;
    }
    void chosenFolder() {
        QFETCH(bool, commSetPresent);
        QFETCH(bool, writable);
        QFETCH(bool, programFolderWins);
        QTemporaryDir program;
        // Writable again before the folder is removed, whatever the outcome.
        const auto restore = qScopeGuard([&] { makeWritable(program.path()); });
        if (commSetPresent)
            QVERIFY(writeCommFile(commFilePath(program.path()), {4, 19200}));
        if (!writable) {
            QVERIFY(makeReadOnly(program.path()));
            if (::geteuid() == 0)
                QSKIP(RootWritesAnywhere);
        }
        QCOMPARE(settingsFolder(program.path()),
                 programFolderWins ? program.path() : configFolder());
    }

    // An installed program's first Save creates the configuration folder and leaves its own alone.
    void firstSaveCreatesTheConfigurationFolder() {
        QTemporaryDir program;
        // Writable again before the folder is removed, whatever the outcome.
        const auto restore = qScopeGuard([&] { makeWritable(program.path()); });
        QVERIFY(makeReadOnly(program.path()));
        if (::geteuid() == 0)
            QSKIP(RootWritesAnywhere);
        QVERIFY(!QFileInfo::exists(configFolder()));
        const QString file = commFilePath(settingsFolder(program.path()));
        QVERIFY(writeCommFile(file, {2, 9600}));
        QCOMPARE(readCommFile(commFilePath(configFolder())), std::optional(CommSettings{2, 9600}));
        QVERIFY(QDir(program.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "test_settings_folder.moc"
