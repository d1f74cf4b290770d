#include "platform/port_details.h"

#include "platform/port_inventory.h"

#include <QRegularExpression>

#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <functional>
#include <vector>

// The COM ports the system has are the values of HARDWARE\DEVICEMAP\SERIALCOMM (and its DOS
// device names); a port's friendly name and its driver's parameters belong to its device, found
// through SetupAPI by the port name in the device's parameters.
namespace tlx::platform {
namespace {

// GUID_DEVINTERFACE_COMPORT, spelt out: its header defines it only with initguid.h first.
const GUID ComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

std::optional<qint16> comNumberOf(const QString& text) {
    static const QRegularExpression com(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM([0-9]{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto match = com.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return static_cast<qint16>(match.captured(1).toInt());
}

QString registryString(HKEY key, const wchar_t* name) {
    wchar_t value[256] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return QString::fromWCharArray(value);
}

// The device of a COM port, as SetupAPI keeps it.
struct PortDevice {
    HDEVINFO set;
    SP_DEVINFO_DATA* data;
    HKEY parameters; // its "Device Parameters" key
};

// Calls found with the device whose port name is COMn; false when there is none.
bool withPortDevice(qint16 number, const std::function<void(const PortDevice&)>& found) {
    const HDEVINFO set = SetupDiGetClassDevsW(&ComPortInterface, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    bool matched = false;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof(data);
    for (DWORD i = 0; !matched && SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        if (comNumberOf(registryString(key, L"PortName")) == number) {
            matched = true;
            found({set, &data, key});
        }
        RegCloseKey(key);
    }
    SetupDiDestroyDeviceInfoList(set);
    return matched;
}

} // namespace

QString portDescription(const QString& devicePath) {
    const auto number = comNumberOf(devicePath);
    QString name;
    if (!number)
        return name;
    withPortDevice(*number, [&name](const PortDevice& device) {
        wchar_t text[256] = {};
        if (SetupDiGetDeviceRegistryPropertyW(device.set, device.data, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<BYTE*>(text),
                                              sizeof(text) - sizeof(wchar_t), nullptr))
            name = QString::fromWCharArray(text);
    });
    return name;
}

QList<qint16> systemComNumbers() {
    QList<qint16> numbers;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[256] = {};
            DWORD nameLength = 255;
            wchar_t value[256] = {};
            DWORD size = sizeof(value) - sizeof(wchar_t);
            DWORD type = 0;
            if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                              reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
                break;
            if (type != REG_SZ)
                continue;
            if (const auto number = comNumberOf(QString::fromWCharArray(value)))
                numbers.append(*number);
        }
        RegCloseKey(key);
    }
    // A port the registry does not list may still be a DOS device name (a mapping of wine's).
    for (const auto& [name, links] : serialDevices())
        if (const auto number = comNumberOf(name))
            numbers.append(*number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::optional<LatencyTimer> adapterLatencyTimer(const QString& devicePath) {
    const auto number = comNumberOf(devicePath);
    std::optional<LatencyTimer> timer;
    if (!number)
        return timer;
    // FTDI's driver keeps the timer of Port Settings → Advanced as LatencyTimer there.
    withPortDevice(*number, [&timer](const PortDevice& device) {
        DWORD value = 0;
        DWORD size = sizeof(value);
        DWORD type = 0;
        if (RegQueryValueExW(device.parameters, L"LatencyTimer", nullptr, &type,
                             reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            return;
        wchar_t id[512] = {};
        const QString instance =
            SetupDiGetDeviceInstanceIdW(device.set, device.data, id, 511, nullptr)
                ? QString::fromWCharArray(id)
                : QString();
        timer = LatencyTimer{
            static_cast<int>(value),
            QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Enum\\%1\\Device Parameters")
                .arg(instance)};
    });
    return timer;
}

} // namespace tlx::platform
