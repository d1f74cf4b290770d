/*
 * Does the descriptor work through the C runtime, with no state kept between calls; a failed write
 * still reports how many bytes went out before it.
 */
#include "platform/file_output.h"

#include <cerrno>
#include <cstring>
#include <io.h>
#include <sys/stat.h>

// The C runtime's descriptors, which QFile::handle() gives on Windows too.
namespace tlx::platform {

int standardOutputHandle() {
    return 1;
}

std::optional<qint64> regularFileSize(int handle) {
    struct _stat64 info {};
    // A console or a pipe has no size to cut back to, so it gives nothing.
    if (_fstat64(handle, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return std::nullopt;
    return info.st_size;
}

WriteResult writeAll(int handle, QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const int n =
            _write(handle, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (n <= 0)
            return {done, QString::fromLocal8Bit(std::strerror(errno))};
        done += n;
    }
    // The empty error means that everything went out, also for empty input, where the loop never
    // runs.
    return {done, {}};
}

bool truncateTo(int handle, qint64 size) {
    return _chsize_s(handle, size) == 0;
}

} // namespace tlx::platform
