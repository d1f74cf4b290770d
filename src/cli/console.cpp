/*
 * Writes results and messages as flushed UTF-8 lines and remembers, for the whole process, the
 * first output failure, the last message and whether an ending was printed.
 */
#include "cli/console.h"

#include <QJsonDocument>

#include <cerrno>
#include <cstdio>

namespace tlx::cli {
namespace {

QString failedOutput;
QString lastLine;
bool endingPrinted = false;

bool put(std::FILE* stream, const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // Cleared so that an older error is not reported as the reason of this write.
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()),
                                     stream) == static_cast<size_t>(bytes.size()) &&
                         std::fflush(stream) == 0;
    // The stream's error flag would otherwise outlast this line.
    if (!written)
        std::clearerr(stream);
    return written;
}

} // namespace

void printResult(const QString& line) {
    // Only the first failure is kept; a failed message to standard error is ignored.
    if (!put(stdout, line) && failedOutput.isEmpty())
        failedOutput = qt_error_string(errno);
}

void printMessage(const QString& line) {
    lastLine = line;
    put(stderr, QStringLiteral("tlx3097-cli: ") + line);
}

void printJson(const QJsonObject& object) {
    endingPrinted = endingPrinted || object.contains(QStringLiteral("exit"));
    printResult(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

QString outputFailure() {
    return failedOutput;
}

QString lastMessage() {
    return lastLine;
}

bool jsonEndingPrinted() {
    return endingPrinted;
}

} // namespace tlx::cli
