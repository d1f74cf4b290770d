#include "platform/serial_port_windows.h"

#include <windows.h>

#include <algorithm>

namespace tlx::platform {
namespace {

// While a reply may be on its way (a second after the last write or byte) what arrived is
// collected this often; otherwise rarely, for stray bytes only.
constexpr std::chrono::milliseconds BusyPoll{2};
constexpr std::chrono::milliseconds IdlePoll{50};
constexpr qint64 BusyForMs = 1000;
constexpr DWORD ReadChunk = 4096;
// A write that the driver does not finish in this time (a line held by flow control) failed.
constexpr DWORD WriteTimeoutMs = 2000;

} // namespace

struct Win32SerialPort::Io {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED read{};
    OVERLAPPED write{};
    char buffer[ReadChunk];
    bool reading = false; // a read the driver has not finished yet
};

Win32SerialPort::Win32SerialPort(QObject* parent) : QIODevice(parent) {
    poll_.setTimerType(Qt::PreciseTimer);
    connect(&poll_, &QTimer::timeout, this, &Win32SerialPort::onPoll);
}

Win32SerialPort::~Win32SerialPort() {
    close();
}

void Win32SerialPort::setPortName(const QString& name) {
    name_ = name;
}

bool Win32SerialPort::setBaudRate(int baud) {
    baud_ = baud;
    return !isOpen() || applyBaud();
}

qintptr Win32SerialPort::handle() const {
    return io_ ? reinterpret_cast<qintptr>(io_->handle) : -1;
}

void Win32SerialPort::clearError() {
    error_ = NoError;
}

bool Win32SerialPort::open(OpenMode mode) {
    if (isOpen())
        return false;
    // \\.\ reaches COM10 and above as well as COM1-9.
    const QString device =
        name_.startsWith(QLatin1String("\\\\")) ? name_ : QStringLiteral("\\\\.\\") + name_;
    HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(device.utf16()), GENERIC_READ | GENERIC_WRITE,
                    0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            fail(DeviceNotFoundError, code);
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            fail(PermissionError, code);
            break;
        default:
            fail(OpenError, code);
            break;
        }
        return false;
    }
    io_ = std::make_unique<Io>();
    io_->handle = handle;
    io_->read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    io_->write.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    COMMTIMEOUTS timeouts{};
    // A read returns at once with what the driver holds, perhaps nothing.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = WriteTimeoutMs;
    if (!io_->read.hEvent || !io_->write.hEvent || !SetCommTimeouts(handle, &timeouts) ||
        !applyBaud()) {
        const DWORD code = GetLastError();
        close();
        fail(OpenError, code);
        return false;
    }
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    received_.clear();
    QIODevice::open(mode | QIODevice::Unbuffered);
    sinceActivity_.start();
    poll_.start(BusyPoll);
    return true;
}

bool Win32SerialPort::applyBaud() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The driver's own state first: fields this port does not set keep their values.
    GetCommState(io_->handle, &dcb);
    dcb.BaudRate = static_cast<DWORD>(baud_);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    return SetCommState(io_->handle, &dcb) != 0;
}

bool Win32SerialPort::collect() {
    const qsizetype before = received_.size();
    for (;;) {
        DWORD count = 0;
        if (!io_->reading) {
            ResetEvent(io_->read.hEvent);
            if (ReadFile(io_->handle, io_->buffer, ReadChunk, nullptr, &io_->read))
                io_->reading = true; // done already; its count below
            else if (GetLastError() == ERROR_IO_PENDING)
                io_->reading = true;
            else
                return false;
        }
        if (!GetOverlappedResult(io_->handle, &io_->read, &count, FALSE)) {
            // Some drivers finish the read only once a byte came: the next poll looks again.
            if (GetLastError() == ERROR_IO_INCOMPLETE)
                break;
            io_->reading = false;
            return false;
        }
        io_->reading = false;
        if (count == 0)
            break;
        received_.append(io_->buffer, count);
    }
    if (received_.size() > before) {
        sinceActivity_.start();
        emit readyRead();
    }
    return true;
}

void Win32SerialPort::onPoll() {
    if (!io_)
        return;
    if (!collect()) {
        // A removed adapter ends its reads with an error; the line closes the port.
        fail(ResourceError, GetLastError());
        return;
    }
    if (io_) {
        const auto pace = sinceActivity_.elapsed() < BusyForMs ? BusyPoll : IdlePoll;
        if (poll_.intervalAsDuration() != pace)
            poll_.start(pace);
    }
}

void Win32SerialPort::fail(SerialPortError error, unsigned long code) {
    error_ = error;
    setErrorString(qt_error_string(static_cast<int>(code)));
    emit errorOccurred(error);
}

void Win32SerialPort::close() {
    if (!io_)
        return;
    if (io_->reading) {
        CancelIo(io_->handle);
        DWORD count = 0;
        // The driver owns the buffer until the cancelled read is over.
        GetOverlappedResult(io_->handle, &io_->read, &count, TRUE);
    }
    poll_.stop();
    CloseHandle(io_->handle);
    if (io_->read.hEvent)
        CloseHandle(io_->read.hEvent);
    if (io_->write.hEvent)
        CloseHandle(io_->write.hEvent);
    io_.reset();
    received_.clear();
    QIODevice::close();
}

qint64 Win32SerialPort::bytesAvailable() const {
    return received_.size() + QIODevice::bytesAvailable();
}

qint64 Win32SerialPort::readData(char* data, qint64 size) {
    const qint64 n = std::min<qint64>(size, received_.size());
    std::copy_n(received_.constData(), n, data);
    received_.remove(0, n);
    return n;
}

qint64 Win32SerialPort::writeData(const char* data, qint64 size) {
    if (!io_)
        return -1;
    ResetEvent(io_->write.hEvent);
    DWORD written = 0;
    if (!WriteFile(io_->handle, data, static_cast<DWORD>(size), nullptr, &io_->write) &&
        GetLastError() != ERROR_IO_PENDING) {
        fail(WriteError, GetLastError());
        return -1;
    }
    if (!GetOverlappedResult(io_->handle, &io_->write, &written, TRUE)) {
        fail(WriteError, GetLastError());
        return -1;
    }
    // The reply comes soon: looked for often from now on.
    sinceActivity_.start();
    if (poll_.intervalAsDuration() != BusyPoll)
        poll_.start(BusyPoll);
    return written;
}

bool Win32SerialPort::clear(Direction direction) {
    if (!io_)
        return false;
    if (direction == Input)
        received_.clear();
    return PurgeComm(io_->handle, direction == Input ? PURGE_RXCLEAR : PURGE_TXCLEAR) != 0;
}

} // namespace tlx::platform
