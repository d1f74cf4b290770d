/*
 * Size, write and truncate on a bare descriptor, with no state kept between calls, so a size taken
 * before a write can be given to truncateTo() after a short one.
 */
#include "platform/file_output.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tlx::platform {

int standardOutputHandle() {
    return STDOUT_FILENO;
}

std::optional<qint64> regularFileSize(int handle) {
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_size;
}

WriteResult writeAll(int handle, QByteArrayView bytes) {
    WriteResult result;
    while (result.written < bytes.size()) {
        // One call may take only a part: if 60 of 100 bytes go out, the next round offers the last
        // 40.
        const ssize_t n = ::write(handle, bytes.data() + result.written,
                                  static_cast<size_t>(bytes.size() - result.written));
        // A signal came before any byte went out, so the same rest is offered again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing is a full disk that says nothing more.
            result.error = qt_error_string(n < 0 ? errno : ENOSPC);
            return result;
        }
        result.written += n;
    }
    return result;
}

bool truncateTo(int handle, qint64 size) {
    return ::ftruncate(handle, size) == 0;
}

} // namespace tlx::platform
