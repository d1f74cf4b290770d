#include "platform/service_signals.h"

#include "platform/service_manager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWinEventNotifier>

#include <windows.h>

#include <cstdio>
#include <sddl.h>

// Ctrl+C, Ctrl+Break and the console's closing stop; --reload sets a named event that the event
// loop waits on. The service's event is in the global namespace, a console run's in its session:
// --reload asks the session's monitor first, then the service.
namespace tlx::platform {
namespace {

const wchar_t* const SessionEvent = L"Local\\tlx3097-monitor-reload";
const wchar_t* const ServiceEvent = L"Global\\tlx3097-monitor-reload";

// Set once the monitor has stopped: a console that closes waits for it.
HANDLE stoppedEvent = nullptr;

ServiceSignals* current = nullptr; // read on the main thread only

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event == CTRL_LOGOFF_EVENT)
        return TRUE; // a user leaving: the service goes on
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (current)
                emit current->stopRequested();
        },
        Qt::QueuedConnection);
    // The system ends the process when the handler returns from these: a few seconds for the stop.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(stoppedEvent, 4000);
    return TRUE;
}

// The service runs as LocalSystem: the administrators, who may control the service, may also set
// its event. A user's run keeps the user's own default.
HANDLE createReloadEvent() {
    if (!runningAsService())
        return CreateEventW(nullptr, FALSE, FALSE, SessionEvent);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE event = CreateEventW(&attributes, FALSE, FALSE, ServiceEvent);
    LocalFree(descriptor);
    return event;
}

} // namespace

struct ServiceSignals::Source {
    HANDLE reload = nullptr;
    std::unique_ptr<QWinEventNotifier> notifier;

    ~Source() {
        notifier.reset();
        if (reload)
            CloseHandle(reload);
    }
};

ServiceSignals::ServiceSignals(QObject* parent)
    : QObject(parent), source_(std::make_unique<Source>()) {
    current = this;
    stoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    source_->reload = createReloadEvent();
    if (!source_->reload)
        return;
    source_->notifier = std::make_unique<QWinEventNotifier>(source_->reload);
    connect(source_->notifier.get(), &QWinEventNotifier::activated, this,
            &ServiceSignals::reloadRequested);
}

ServiceSignals::~ServiceSignals() {
    current = nullptr;
    SetEvent(stoppedEvent);
}

QString requestReload() {
    DWORD error = ERROR_FILE_NOT_FOUND;
    for (const wchar_t* name : {SessionEvent, ServiceEvent}) {
        HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
        if (!event) {
            // A refused one says more than one that is not there.
            if (GetLastError() != ERROR_FILE_NOT_FOUND)
                error = GetLastError();
            continue;
        }
        const bool set = SetEvent(event);
        if (!set)
            error = GetLastError();
        CloseHandle(event);
        if (set)
            return {};
    }
    if (error == ERROR_FILE_NOT_FOUND)
        return QStringLiteral("no monitor runs on this PC");
    return qt_error_string(static_cast<int>(error));
}

void endProcess(int exitCode) {
    // The C runtime's own teardown does not run: what it holds for the standard streams first.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
}

} // namespace tlx::platform
