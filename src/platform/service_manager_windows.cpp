/*
 * Registers and removes the monitor as a Windows service, and reports the program's state while
 * the Service Control Manager runs it. Installing restricts the service's folder first, then
 * creates or updates the registration. During a run, begin starts the dispatcher's thread and
 * blocks until serviceMain has registered the control handler or the connection has failed. After
 * that the main thread and the manager's threads share one ServiceDispatcher, whose mutex guards
 * the status. The calls go begin, running, stopped, and a stop request travels from onControl to
 * the event loop in between.
 */
#include "platform/service_manager.h"

#include "platform/service_places.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

// The Service Control Manager. Its dispatcher holds the thread that calls it until the service
// stops, so it gets a thread of its own; the program's event loop stays on the main thread, and
// a stop request reaches it queued.
namespace tlx::platform {
namespace {

const wchar_t* const ServiceName = L"tlx3097-monitor";
const wchar_t* const DisplayName = L"TLX3097 Monitor";
const wchar_t* const Description =
    L"Polls the TLX3097 sensors of several lines and serves their readings to Prometheus, MQTT "
    L"and a web page.";

// A stop may take the pollers' threads a few seconds; the manager waits this long per step.
constexpr DWORD PendingHint = 10000;

using Handle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, decltype(&CloseServiceHandle)>;

// A null handle is allowed: unique_ptr skips the deleter for it, so callers test the result for
// failure.
Handle handle(SC_HANDLE raw) {
    return Handle(raw, &CloseServiceHandle);
}

// Reads the calling thread's last error, so it has to run before another Win32 call replaces it.
QString lastError() {
    return qt_error_string(static_cast<int>(GetLastError()));
}

// A space would split an argument in two and an empty one would vanish from the line, so these two
// kinds get quotes: a b becomes "a b", while --x stays bare.
QString quoted(const QString& argument) {
    return argument.contains(QLatin1Char(' ')) || argument.isEmpty()
               ? QLatin1Char('"') + argument + QLatin1Char('"')
               : argument;
}

// The program's path is quoted whether or not it has spaces, since Windows would otherwise try
// C:\Program as the program for a path under C:\Program Files.
std::wstring commandLine(const QStringList& arguments) {
    QString line = QLatin1Char('"') +
                   QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) +
                   QLatin1Char('"');
    for (const QString& argument : arguments)
        line += QLatin1Char(' ') + quoted(argument);
    return line.toStdWString();
}

// The description, and a start again 5 s after the process ended without saying it stopped (a
// crash), as Restart=on-failure does under systemd; a reported failure stays stopped.
bool describe(SC_HANDLE service) {
    SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(Description)};
    SC_ACTION restart[] = {
        {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}};
    SERVICE_FAILURE_ACTIONSW failure{};
    // In seconds: after a day without a failure the count starts again from the first action.
    // Within the day, failures past the third repeat the last action.
    failure.dwResetPeriod = 24 * 3600;
    failure.cActions = static_cast<DWORD>(std::size(restart));
    failure.lpsaActions = restart;
    return ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description) &&
           ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
}

// The service's folder (its configuration, history and log), which a LocalSystem service
// follows: only SYSTEM and the administrators change it, users read it, and nothing comes from
// %ProgramData%, whose inherited rights let any user create files in a new folder. Files already
// there inherit the same rights (0x1200a9: read and execute). Returns why it cannot, or an empty
// text.
QString protectFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        return QStringLiteral("it is not a folder and cannot be made one");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", SDDL_REVISION_1,
            &descriptor, nullptr))
        return lastError();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    // The list returned points into the descriptor, which therefore must not be freed until the
    // folder's rights are set.
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring path = folder.toStdWString();
    const DWORD result =
        SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return result == ERROR_SUCCESS ? QString() : qt_error_string(static_cast<int>(result));
}

// Set by a successful begin and not cleared when the run stops. ServiceSignals chooses its reload
// event by it, so begin has to come before that object is made.
bool asService = false;

} // namespace

bool serviceManagerOffered() {
    return true;
}

ServiceChange installService(const QStringList& arguments) {
    const Handle manager =
        handle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager)
        return {false, QStringLiteral("cannot reach the Service Control Manager: %1 (run it as "
                                      "an administrator)")
                           .arg(lastError())};
    const QString name = QString::fromWCharArray(ServiceName);
    // Restricted before the registration is touched: if this fails, no service is created and an
    // existing one keeps its command line.
    const QString folder = monitorPlaces(true).stateFolder;
    if (const QString why = protectFolder(folder); !why.isEmpty())
        return {false, QStringLiteral("cannot install the service %1: cannot restrict %2 to the "
                                      "administrators: %3")
                           .arg(name, folder, why)};
    const std::wstring command = commandLine(arguments);
    QString done =
        QStringLiteral("installed the service %1: %2").arg(name, QString::fromStdWString(command));
    // With no account named, a new service runs as LocalSystem.
    Handle service =
        handle(CreateServiceW(manager.get(), ServiceName, DisplayName, SERVICE_ALL_ACCESS,
                              SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                              command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service && GetLastError() == ERROR_SERVICE_EXISTS) {
        // SERVICE_START is asked for because Windows demands it of a handle that sets a restart as
        // failure action, which describe does.
        service =
            handle(OpenServiceW(manager.get(), ServiceName, SERVICE_CHANGE_CONFIG | SERVICE_START));
        // The null arguments leave the registered account, dependencies and load group as they
        // are. Dropping the handle on failure leads to the error return below.
        if (service &&
            !ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                  SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                                  nullptr, nullptr, DisplayName))
            service.reset();
        done = QStringLiteral("updated the service %1: %2")
                   .arg(name, QString::fromStdWString(command));
    }
    if (!service || !describe(service.get()))
        return {false, QStringLiteral("cannot install the service %1: %2").arg(name, lastError())};
    return {true, done};
}

ServiceChange uninstallService() {
    const QString name = QString::fromWCharArray(ServiceName);
    const Handle manager = handle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    const Handle service = manager
                               ? handle(OpenServiceW(manager.get(), ServiceName,
                                                     SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE))
                               : handle(nullptr);
    // Nothing to remove counts as success, so uninstalling twice is harmless.
    if (!service && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
        return {true, QStringLiteral("the service %1 is not installed").arg(name)};
    if (!service)
        return {false, QStringLiteral("cannot remove the service %1: %2 (run it as an "
                                      "administrator)")
                           .arg(name, lastError())};
    SERVICE_STATUS status{};
    // This fails when the service is not running, and the removal then goes straight on.
    if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        // Waits at most 150 times 200 ms, 30 s. A service still running after that is only marked
        // for deletion, and Windows removes it once it has stopped and its handles are closed.
        for (int wait = 0; wait < 150 && status.dwCurrentState != SERVICE_STOPPED; ++wait) {
            Sleep(200);
            if (!QueryServiceStatus(service.get(), &status))
                break;
        }
    }
    if (!DeleteService(service.get()))
        return {false, QStringLiteral("cannot remove the service %1: %2").arg(name, lastError())};
    return {true, QStringLiteral("removed the service %1").arg(name)};
}

bool runningAsService() {
    return asService;
}

struct ServiceDispatcher {
    ServiceRun* run = nullptr;
    std::mutex mutex; // status, from the main thread and the manager's
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    SERVICE_STATUS status{};
    std::promise<QString> connected; // empty: the service is registered, a pending start reported
    // A promise takes one value and throws on a second, so the first answer wins and later ones
    // are dropped.
    bool told = false;
    // Manual reset: once set it stays set, so serviceMain gets through even if it starts waiting
    // later.
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr); // ServiceMain may return
    std::thread thread;

    ~ServiceDispatcher() { CloseHandle(ended); }

    void tell(const QString& why) {
        const std::lock_guard lock(mutex);
        if (told)
            return;
        told = true;
        connected.set_value(why);
    }

    // Does nothing before the control handler is registered, and nothing after a stop was
    // reported, so a late stop request cannot turn a stopped service back into a pending one.
    void report(DWORD state, int exitCode = 0) {
        const std::lock_guard lock(mutex);
        if (!statusHandle || status.dwCurrentState == SERVICE_STOPPED)
            return;
        const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
        status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        status.dwCurrentState = state;
        // Stop and shutdown are accepted only while running, so the manager does not send them
        // during a pending start.
        status.dwControlsAccepted =
            state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
        // An exit code of 3 goes out as ERROR_SERVICE_SPECIFIC_ERROR with 3 beside it; 0 goes out
        // as NO_ERROR.
        status.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
        status.dwServiceSpecificExitCode = static_cast<DWORD>(exitCode);
        // The manager takes a rising checkpoint as progress: a pending start reports 1, running 0,
        // a pending stop 1, and a repeated stop request 2.
        status.dwCheckPoint = pending ? status.dwCheckPoint + 1 : 0;
        status.dwWaitHint = pending ? PendingHint : 0;
        SetServiceStatus(statusHandle, &status);
    }
};

namespace {

ServiceDispatcher* active = nullptr; // ServiceMain takes no context of its own

DWORD WINAPI onControl(DWORD control, DWORD, LPVOID, LPVOID context) {
    auto* dispatcher = static_cast<ServiceDispatcher*>(context);
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        dispatcher->report(SERVICE_STOP_PENDING);
        // The handler runs on the dispatcher's thread and has to return quickly, so the signal is
        // only queued to the thread that owns the run.
        QMetaObject::invokeMethod(
            dispatcher->run, [run = dispatcher->run] { emit run->stopRequested(); },
            Qt::QueuedConnection);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// The manager's first argument is the service's name as registered, whatever it is.
void WINAPI serviceMain(DWORD argc, LPWSTR* argv) {
    ServiceDispatcher* dispatcher = active;
    const wchar_t* name = argc > 0 ? argv[0] : ServiceName;
    {
        // Held across the registration, so that a control arriving at once waits in report until
        // the handle is stored.
        const std::lock_guard lock(dispatcher->mutex);
        dispatcher->statusHandle = RegisterServiceCtrlHandlerExW(name, onControl, dispatcher);
    }
    if (!dispatcher->statusHandle) {
        dispatcher->tell(lastError());
        return;
    }
    // Reported before begin is released; otherwise the main thread's running state could be sent
    // first and then be overwritten by the pending start.
    dispatcher->report(SERVICE_START_PENDING);
    dispatcher->tell({});
    WaitForSingleObject(dispatcher->ended, INFINITE);
}

} // namespace

ServiceRun::ServiceRun(QObject* parent) : QObject(parent) {}

ServiceRun::~ServiceRun() {
    stopped(0);
}

QString ServiceRun::begin() {
    dispatcher_ = std::make_unique<ServiceDispatcher>();
    dispatcher_->run = this;
    // Set before the thread starts, because serviceMain reads it as soon as the manager calls it.
    active = dispatcher_.get();
    std::future<QString> connected = dispatcher_->connected.get_future();
    dispatcher_->thread = std::thread([dispatcher = dispatcher_.get()] {
        wchar_t name[] = L"tlx3097-monitor";
        SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
        // Returns at once with an error when the program was started by hand, and otherwise holds
        // this thread until the service has stopped. The failure is told here because serviceMain
        // then never runs to answer begin.
        if (!StartServiceCtrlDispatcherW(table))
            dispatcher->tell(GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
                                 ? QStringLiteral("the Service Control Manager did not start "
                                                  "this program")
                                 : lastError());
    });
    const QString why = connected.get();
    if (!why.isEmpty()) {
        dispatcher_->thread.join();
        dispatcher_.reset();
        return why;
    }
    asService = true;
    return {};
}

// Without a successful begin there is no dispatcher and this does nothing, so a console run may
// call it too.
void ServiceRun::running() {
    if (dispatcher_)
        dispatcher_->report(SERVICE_RUNNING);
}

void ServiceRun::stopped(int exitCode) {
    if (!dispatcher_)
        return;
    // The order matters: the dispatcher's thread returns only after the stopped state is reported,
    // so joining first would wait for ever. The join comes before the reset because onControl uses
    // the dispatcher on that thread. A second call, such as the destructor's, finds no dispatcher
    // and returns.
    dispatcher_->report(SERVICE_STOPPED, exitCode);
    SetEvent(dispatcher_->ended);
    dispatcher_->thread.join();
    dispatcher_.reset();
    active = nullptr;
}

} // namespace tlx::platform
