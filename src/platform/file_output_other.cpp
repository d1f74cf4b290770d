#include "platform/file_output.h"

#include <cstdio>

// Without the descriptor calls, lines go out whole through the C library and are never cut back.
namespace tlx::platform {

int standardOutputHandle() {
    return 1;
}

std::optional<qint64> regularFileSize(int) {
    return std::nullopt;
}

WriteResult writeAll(int handle, QByteArrayView bytes) {
    std::FILE* stream = handle == 1 ? stdout : nullptr;
    if (!stream)
        return {0, QStringLiteral("no such file")};
    const size_t n = std::fwrite(bytes.data(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
    return {static_cast<qsizetype>(n),
            n == static_cast<size_t>(bytes.size()) ? QString() : QStringLiteral("write failed")};
}

bool truncateTo(int, qint64) {
    return false;
}

} // namespace tlx::platform
