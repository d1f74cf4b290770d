#include "platform/port_inventory.h"

#include <QRegularExpression>

#include <windows.h>

#include <vector>

// The COM ports are the system's DOS device names COMn; the system opens one for one process
// at a time and guards none by a group.
namespace tlx::platform {
namespace {

QString bareName(const QString& path) {
    return path.startsWith(QLatin1String("\\\\.\\")) ? path.mid(4) : path;
}

} // namespace

std::map<QString, QStringList> serialDevices() {
    static const QRegularExpression com(QStringLiteral("^COM[0-9]+$"),
                                        QRegularExpression::CaseInsensitiveOption);
    std::vector<wchar_t> names(1 << 16);
    // Every DOS device name, each ended by a zero, the list by a second one.
    const DWORD length = QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
    std::map<QString, QStringList> devices;
    for (DWORD start = 0; start < length && names[start] != 0;) {
        const QString name = QString::fromWCharArray(names.data() + start);
        if (com.match(name).hasMatch())
            devices[name.toUpper()];
        start += static_cast<DWORD>(name.size()) + 1;
    }
    return devices;
}

QString deviceIdentity(const QString& path) {
    return deviceExists(path) ? bareName(path).toUpper() : QString();
}

bool deviceExists(const QString& path) {
    wchar_t target[MAX_PATH];
    const QString name = bareName(path);
    return QueryDosDeviceW(reinterpret_cast<const wchar_t*>(name.utf16()), target, MAX_PATH) != 0;
}

} // namespace tlx::platform
