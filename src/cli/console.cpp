#include "cli/console.h"

#include <cstdio>

namespace tlx::cli {
namespace {

void put(std::FILE* stream, const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void printResult(const QString& line) {
    put(stdout, line);
}

void printMessage(const QString& line) {
    put(stderr, QStringLiteral("tlx3097-cli: ") + line);
}

} // namespace tlx::cli
