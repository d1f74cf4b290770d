/*
 * Lists serial devices, resolves their names and finds who holds one. Canonical paths serve as
 * keys, so several names of a device meet in one entry, while the search for holders compares the
 * files themselves through stat(), whatever path opened them.
 */
#include "platform/port_inventory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tlx::platform {
namespace {

const QString ById = QStringLiteral("/dev/serial/by-id");

// The same device file: a device by its number, anything else by its inode.
bool sameDevice(const struct stat& a, const struct stat& b) {
    // Two device nodes can have different inodes and still lead to the same device, which st_rdev
    // names.
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode))
        return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::map<QString, QStringList> serialDevices() {
    std::map<QString, QStringList> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices[deviceIdentity(info.systemLocation())];
    // Each link's name goes to the entry of its target, which is created here if Qt did not list
    // that port.
    for (const QFileInfo& link : QDir(ById).entryInfoList(QDir::Files | QDir::System)) {
        const QString target = deviceIdentity(link.filePath());
        if (!target.isEmpty())
            devices[target].append(link.fileName());
    }
    // A port whose location does not resolve has the empty path as its key, and that opens
    // nothing.
    devices.erase(QString());
    return devices;
}

QString deviceIdentity(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

bool deviceExists(const QString& path) {
    return QFileInfo::exists(path);
}

// A by-id name wins over a plain one; the /dev path is returned without a check that it exists.
QString devicePathForName(const QString& name) {
    const QString byId = ById + QLatin1Char('/') + name;
    if (QFileInfo(byId).exists())
        return byId;
    return QStringLiteral("/dev/") + name;
}

bool accessDenied(const QString& path) {
    // errno counts only after access() failed, hence the order; a missing device gives ENOENT and
    // so is not denied.
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

QList<PortHolder> portHolders(const QString& devicePath) {
    QList<PortHolder> holders;
    struct stat device {};
    if (::stat(QFile::encodeName(devicePath).constData(), &device) != 0)
        return holders;
    const qint64 self = QCoreApplication::applicationPid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self)
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        // Another user's fd directory that may not be read lists as empty, so that process is
        // passed over.
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            struct stat open {};
            // stat() follows the fd link to the open file itself.
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &open) != 0 ||
                !sameDevice(device, open))
                continue;
            QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
            const QString name = comm.open(QIODevice::ReadOnly)
                                     ? QString::fromUtf8(comm.readAll()).trimmed()
                                     : QString();
            holders.append({pid, name});
            // One match is enough: a process with the device open twice is listed once.
            break;
        }
    }
    return holders;
}

bool holdExclusively(qintptr handle) {
    // LOCK_NB answers false at once when the lock is held elsewhere, instead of waiting; the lock
    // goes when the open device is closed.
    return ::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0;
}

} // namespace tlx::platform
