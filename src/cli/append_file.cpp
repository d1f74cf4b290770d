#include "cli/append_file.h"

#include "cli/cli_text.h"
#include "platform/file_output.h"

namespace tlx::cli {
namespace {

constexpr qint64 LongestHeader = 4096;

} // namespace

QString AppendFile::name() const {
    return path_.isEmpty() ? Cli::tr("standard output") : path_;
}

bool AppendFile::open(const QString& path, const QString& header) {
    path_ = path;
    if (path.isEmpty()) {
        if (!file_.open(platform::standardOutputHandle(),
                        QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
            return fail(file_.errorString());
    } else {
        file_.setFileName(path);
        if (!file_.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
            failure_ = Cli::tr("Cannot open %1 for appending: %2.").arg(path, file_.errorString());
            return false;
        }
    }
    end_ = platform::regularFileSize(file_.handle()).value_or(-1);
    if (path.isEmpty() || end_ <= 0)
        return appendLine(header);
    // Rows appended to a file of another kind would mix two tables.
    file_.seek(0);
    const QByteArray first = file_.readLine(LongestHeader);
    if (first.trimmed() != header.toUtf8()) {
        failure_ = Cli::tr("%1 is not a file of this kind: its first line is not \"%2\". Give "
                           "a new file, or one written by this command.")
                       .arg(path_, header);
        return false;
    }
    file_.seek(end_ - 1);
    char last = 0;
    if (file_.read(&last, 1) != 1)
        return fail(file_.errorString());
    // The end of a row torn by a crash or a full disk: the next row starts on a line of its own.
    return last == '\n' || append(QByteArrayLiteral("\n"));
}

bool AppendFile::appendLine(const QString& line) {
    return append((line + QLatin1Char('\n')).toUtf8());
}

bool AppendFile::append(const QByteArray& bytes) {
    const int fd = file_.handle();
    const platform::WriteResult written = platform::writeAll(fd, bytes);
    if (written.written < bytes.size()) {
        // Take back the part that was written, so that the file ends at its last newline.
        const bool takenBack = written.written == 0 || end_ < 0 || platform::truncateTo(fd, end_);
        return fail(takenBack ? written.error
                              : Cli::tr("%1; its last line is incomplete").arg(written.error));
    }
    if (end_ >= 0)
        end_ += bytes.size();
    return true;
}

bool AppendFile::fail(const QString& why) {
    failure_ = Cli::tr("Cannot write %1: %2.").arg(name(), why);
    return false;
}

} // namespace tlx::cli
