// ports: the serial devices present, the COMn entry that reaches each, whether it opens and
// what the system calls it; then the ports/comN entries that name network endpoints.
#include "cli/cli_text.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/line_session.h"
#include "line/endpoint_file.h"
#include "line/line.h"
#include "line/port_map.h"
#include "platform/port_details.h"
#include "platform/port_inventory.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace tlx::cli {
namespace {

// COM1 to COM16 and the numbers above them that name a port now.
QList<qint16> comEntries(const QString& settingsDir) {
    QList<qint16> numbers;
    for (qint16 n = 1; n <= line::FixedPorts; ++n)
        numbers.append(n);
    return numbers + line::portNumbersAbove16(settingsDir);
}

struct Device {
    QStringList byId;
    QStringList entries; // COMn
};

// The column's text: the failure's own words, and for a forbidden port what to do.
QString accessAdvice(line::LineFailure failure) {
    if (failure == line::LineFailure::None)
        return Cli::tr("can be opened");
    const QString reason = line::lineFailureText(failure, {});
    if (failure == line::LineFailure::NoPermission)
        return Cli::tr("%1. %2").arg(reason, dialoutAdvice());
    return reason;
}

line::LineFailure tryOpen(const QString& path) {
    line::Endpoint endpoint;
    endpoint.device = path;
    line::LineSettings settings;
    settings.exclusive = true;
    line::Line probe(endpoint, settings);
    return probe.open() ? line::LineFailure::None : probe.failure();
}

// The ports/comN entries that are files naming a network endpoint: "COM3\ttcp://gw:502".
struct NetworkEntry {
    QString entry;
    QString url;
};

QList<NetworkEntry> networkEntries(const QString& settingsDir) {
    QList<NetworkEntry> entries;
    for (const qint16 n : comEntries(settingsDir)) {
        const QString path = line::devicePathFor(n, settingsDir);
        if (!QFileInfo(path).isFile())
            continue;
        const line::EndpointParse parsed = line::endpointForDevice(path);
        if (parsed.endpoint && parsed.endpoint->networked())
            entries.append({QStringLiteral("COM%1").arg(n), line::endpointUrl(*parsed.endpoint)});
    }
    return entries;
}

// Every device a port can be: the system's serial ports and what the window's ports/comN
// and /dev/serial/by-id lead to, keyed by the device's real path.
std::map<QString, Device> findDevices(const QString& settingsDir) {
    std::map<QString, Device> devices;
    for (const auto& [path, names] : platform::serialDevices())
        devices[path].byId = names;
    for (const qint16 n : comEntries(settingsDir)) {
        const QString target = platform::deviceIdentity(line::devicePathFor(n, settingsDir));
        // A ports/comN file names a network endpoint, listed below.
        if (target.isEmpty() || QFileInfo(target).isFile())
            continue;
        // A ports/comN link adds its device; the fixed table only names devices already found.
        const bool linked = line::devicePathFor(n, settingsDir).startsWith(settingsDir);
        if (linked || devices.count(target) > 0)
            devices[target].entries.append(QStringLiteral("COM%1").arg(n));
    }
    devices.erase(QString());
    return devices;
}

} // namespace

int runPorts(const CommandContext& context) {
    const bool json = context.parser.isSet(QStringLiteral("json"));
    QJsonArray list;
    const auto devices = findDevices(context.settingsDir);
    for (const auto& [path, device] : devices) {
        const line::LineFailure failure = tryOpen(path);
        const QString description = platform::portDescription(path);
        if (json) {
            list.append(
                QJsonObject{{QStringLiteral("device"), path},
                            {QStringLiteral("entries"), QJsonArray::fromStringList(device.entries)},
                            {QStringLiteral("byId"), QJsonArray::fromStringList(device.byId)},
                            {QStringLiteral("access"), line::lineFailureName(failure)},
                            {QStringLiteral("description"), description}});
            continue;
        }
        // The description last: scripts that cut the first four columns keep working.
        printResult(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                        .arg(path,
                             device.entries.isEmpty() ? QStringLiteral("-")
                                                      : device.entries.join(QLatin1Char(',')),
                             device.byId.isEmpty() ? QStringLiteral("-")
                                                   : device.byId.join(QLatin1Char(',')),
                             accessAdvice(failure),
                             description.isEmpty() ? QStringLiteral("-") : description));
    }
    // Network endpoints are listed, not connected to: a gateway may serve one client only.
    const QList<NetworkEntry> network = networkEntries(context.settingsDir);
    for (const NetworkEntry& entry : network) {
        if (json)
            list.append(QJsonObject{{QStringLiteral("device"), entry.url},
                                    {QStringLiteral("entries"), QJsonArray{entry.entry}},
                                    {QStringLiteral("byId"), QJsonArray()},
                                    {QStringLiteral("access"), QStringLiteral("network")},
                                    {QStringLiteral("description"), QString()}});
        else
            printResult(QStringLiteral("%1\t%2\t-\t%3\t-")
                            .arg(entry.url, entry.entry, Cli::tr("network endpoint")));
    }
    if (json)
        printResult(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    else if (devices.empty() && network.isEmpty())
        printMessage(Cli::tr("No serial device found. Plug in the USB adapter and try again."));
    return Success;
}

} // namespace tlx::cli
