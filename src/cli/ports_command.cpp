// ports: the serial devices present, the COMn entry that reaches each, and whether it opens.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "modbus/line_open.h"
#include "platform/port_inventory.h"
#include "serial/port_map.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace tlx::cli {
namespace {

constexpr qint16 LastComEntry = 16;

struct Device {
    QStringList byId;
    QStringList entries; // COMn
};

QString accessText(modbus::OpenFailure failure) {
    switch (failure) {
    case modbus::OpenFailure::None:
        return QStringLiteral("ok");
    case modbus::OpenFailure::Missing:
        return QStringLiteral("missing");
    case modbus::OpenFailure::NoPermission:
        return QStringLiteral("no-permission");
    case modbus::OpenFailure::Busy:
        return QStringLiteral("busy");
    case modbus::OpenFailure::Other:
        break;
    }
    return QStringLiteral("error");
}

QString accessAdvice(modbus::OpenFailure failure) {
    switch (failure) {
    case modbus::OpenFailure::NoPermission:
        return Cli::tr("no permission: join the dialout group (sudo usermod -aG dialout $USER, "
                       "then log in again)");
    case modbus::OpenFailure::Busy:
        return Cli::tr("in use by another program");
    case modbus::OpenFailure::None:
        return Cli::tr("can be opened");
    case modbus::OpenFailure::Missing:
    case modbus::OpenFailure::Other:
        break;
    }
    return Cli::tr("cannot be opened");
}

// Every device a port can be: the system's serial ports and what the window's ports/comN
// and /dev/serial/by-id lead to, keyed by the device's real path.
std::map<QString, Device> findDevices(const QString& settingsDir) {
    std::map<QString, Device> devices;
    for (const auto& [path, names] : platform::serialDevices())
        devices[path].byId = names;
    for (qint16 n = 1; n <= LastComEntry; ++n) {
        const QString target = platform::deviceIdentity(devicePathFor(n, settingsDir));
        if (target.isEmpty())
            continue;
        // A ports/comN link adds its device; the fixed table only names devices already found.
        const bool linked = devicePathFor(n, settingsDir).startsWith(settingsDir);
        if (linked || devices.count(target) > 0)
            devices[target].entries.append(QStringLiteral("COM%1").arg(n));
    }
    devices.erase(QString());
    return devices;
}

} // namespace

int runPorts(const CommandContext& context) {
    if (!context.arguments.isEmpty()) {
        printMessage(Cli::tr("ports takes no arguments: %1").arg(context.arguments.first()));
        return UsageError;
    }
    const bool json = context.parser.isSet(QStringLiteral("json"));
    QJsonArray list;
    const auto devices = findDevices(context.settingsDir);
    for (const auto& [path, device] : devices) {
        QSerialPort probe;
        const modbus::OpenFailure failure = modbus::openLine(probe, path, 9600);
        probe.close();
        if (json) {
            list.append(
                QJsonObject{{QStringLiteral("device"), path},
                            {QStringLiteral("entries"), QJsonArray::fromStringList(device.entries)},
                            {QStringLiteral("byId"), QJsonArray::fromStringList(device.byId)},
                            {QStringLiteral("access"), accessText(failure)}});
            continue;
        }
        printResult(QStringLiteral("%1\t%2\t%3\t%4")
                        .arg(path,
                             device.entries.isEmpty() ? QStringLiteral("-")
                                                      : device.entries.join(QLatin1Char(',')),
                             device.byId.isEmpty() ? QStringLiteral("-")
                                                   : device.byId.join(QLatin1Char(',')),
                             accessAdvice(failure)));
    }
    if (json)
        printResult(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    else if (devices.empty())
        printMessage(Cli::tr("No serial device found. Plug in the USB adapter and try again."));
    return Success;
}

} // namespace tlx::cli
