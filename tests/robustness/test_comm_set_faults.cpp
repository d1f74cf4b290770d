// comm.set in states it should never be in: the window still starts, Save says when it could not
// write, and the file is never left broken or half-written, nor temp files beside it.
#include "support/window_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tlx;
using tlx::test::WindowFixture;

namespace {

enum class Fault {
    Missing,
    Empty,
    Binary,
    Huge,
    Folder,
    Fifo,
    ReadOnlyFile,
    ReadOnlyFolder,
    WriteCutShort,
};

const QByteArray OldLine = "4,19200\r\n";
// What Save writes with COM2 and 9600 chosen.
const QByteArray NewLine = "2,9600\r\n";
const qint64 HugeSize = 100LL * 1024 * 1024;

QByteArray binaryContent() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(255 - i);
    return bytes;
}

// Puts comm.set into the fault's state, before the window loads.
void arrange(const QString& path, Fault fault) {
    QFile file(path);
    switch (fault) {
    case Fault::Missing:
        return;
    case Fault::Folder:
        QVERIFY(QDir().mkdir(path));
        return;
    case Fault::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return;
    case Fault::Huge:
        // Sparse: a valid line, then 100 MB of holes.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(OldLine), OldLine.size());
        QVERIFY(file.resize(HugeSize));
        return;
    default:
        break;
    }
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray content = fault == Fault::Empty    ? QByteArray()
                               : fault == Fault::Binary ? binaryContent()
                                                        : OldLine;
    QCOMPARE(file.write(content), content.size());
}

// What comm.set is: "<missing>", "<folder>", "<N bytes>" past 4 KiB, else its bytes.
QByteArray snapshot(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return "<missing>";
    if (info.isDir())
        return "<folder>";
    if (!info.isFile())
        return "<special>";
    if (info.size() > 4096)
        return "<" + QByteArray::number(info.size()) + " bytes>";
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList folderEntries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

// Lowers the file-size limit for one scope, so a write stops part-way as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// Restores a folder's permissions when the row ends, so its removal works.
class FolderPermissions {
public:
    FolderPermissions(QString dir, QFileDevice::Permissions wanted)
        : dir_(std::move(dir)), saved_(QFile::permissions(dir_)) {
        QFile::setPermissions(dir_, wanted);
    }
    ~FolderPermissions() { QFile::setPermissions(dir_, saved_); }
    FolderPermissions(const FolderPermissions&) = delete;
    FolderPermissions& operator=(const FolderPermissions&) = delete;

private:
    QString dir_;
    QFileDevice::Permissions saved_;
};

const QFileDevice::Permissions ReadOnly =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
const QFileDevice::Permissions ReadAndEnter =
    ReadOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

bool runningAsRoot() {
    return geteuid() == 0;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestCommSetFaults : public QObject {
    Q_OBJECT
private slots:
    void windowStartsWithoutAPort_data() {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("missing") << Fault::Missing;
        QTest::newRow("empty") << Fault::Empty;
        QTest::newRow("binary") << Fault::Binary;
        QTest::newRow("folder") << Fault::Folder;
        QTest::newRow("named pipe") << Fault::Fifo;
    }
    void windowStartsWithoutAPort() {
        QFETCH(Fault, fault);
        WindowFixture f(QByteArray(), false);
        arrange(f.commPath(), fault);
        const QByteArray before = snapshot(f.commPath());

        f.window->load();
        QVERIFY(f.boxes.shown.isEmpty());
        QCOMPARE(f.get<QComboBox>("Combo1")->currentIndex(), -1);
        QVERIFY(!f.port.open);
        QVERIFY(!f.window->exchange().CommOK);
        QCOMPARE(f.port.settings, QStringLiteral("9600,N,8,1"));
        QCOMPARE(f.text("txtStationID"), QStringLiteral("1"));
        // Start-up only reads.
        QCOMPARE(snapshot(f.commPath()), before);

        // The window works: a query goes out once a port is chosen.
        f.get<QComboBox>("Combo1")->setCurrentIndex(0);
        f.window->Combo1_Click();
        f.click("comDoOnce");
        QCOMPARE(f.sent(), QStringList{"01 03 00 00 00 03 05 CB"});
    }

    // Only the first line counts, and only its start is read.
    void hugeFileWithAValidFirstLineStarts() {
        WindowFixture f(QByteArray(), false);
        arrange(f.commPath(), Fault::Huge);
        f.window->load();
        QCOMPARE(f.get<QComboBox>("Combo1")->currentIndex(), 3);
        QCOMPARE(f.port.settings, QStringLiteral("19200,N,8,1"));
        QVERIFY(f.port.open);
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void saveLeavesOldOrNewLine_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("writable");
        QTest::newRow("missing") << Fault::Missing << true;
        QTest::newRow("empty") << Fault::Empty << true;
        QTest::newRow("binary") << Fault::Binary << true;
        QTest::newRow("100 MB") << Fault::Huge << true;
        QTest::newRow("folder in its place") << Fault::Folder << false;
        // Unless the user may write regardless, as root may: see below.
        QTest::newRow("read-only file") << Fault::ReadOnlyFile << false;
        QTest::newRow("read-only program folder") << Fault::ReadOnlyFolder << false;
        QTest::newRow("write cut short") << Fault::WriteCutShort << false;
    }
    void saveLeavesOldOrNewLine() {
        QFETCH(Fault, fault);
        QFETCH(bool, writable);
        if (fault == Fault::ReadOnlyFolder && runningAsRoot())
            QSKIP("Running as root, which writes into a read-only folder; the row 'folder in its "
                  "place' covers a comm.set that cannot be replaced.");
        WindowFixture f(QByteArray(), false);
        arrange(f.commPath(), fault);
        f.window->load();
        f.get<QComboBox>("Combo1")->setCurrentIndex(1);
        f.get<QComboBox>("Combo2")->setCurrentIndex(1);
        f.boxes.shown.clear();
        const QByteArray before = snapshot(f.commPath());

        if (fault == Fault::ReadOnlyFile) {
            QVERIFY(QFile::setPermissions(f.commPath(), ReadOnly));
            // Root replaces a read-only file, which leaves a whole new file too.
            writable = access(QFile::encodeName(f.commPath()).constData(), W_OK) == 0;
        }
        {
            const std::optional<FolderPermissions> lockedFolder =
                fault == Fault::ReadOnlyFolder
                    ? std::optional<FolderPermissions>(std::in_place, f.dir.path(), ReadAndEnter)
                    : std::nullopt;
            const std::optional<FileSizeLimit> limit =
                fault == Fault::WriteCutShort ? std::optional<FileSizeLimit>(std::in_place, 4)
                                              : std::nullopt;
            f.click("cmdCom");
        }

        const QString said =
            writable ? QStringLiteral("串口设置保存成功") : QStringLiteral("串口设置保存失败");
        QCOMPARE(f.boxes.shown,
                 (QList<MessageBoxSpec>{{said, "系统提示", MessageBoxSpec::Icon::None, {}}}));
        QCOMPARE(snapshot(f.commPath()), writable ? NewLine : before);
        QCOMPARE(folderEntries(f.dir.path()), QStringList{"comm.set"});
        if (fault == Fault::Folder)
            QCOMPARE(folderEntries(f.commPath()), QStringList{});
        // The port was opened before the write, whatever became of the file.
        QVERIFY(f.window->exchange().CommOK);
    }
};

QTEST_MAIN(TestCommSetFaults)
#include "test_comm_set_faults.moc"
