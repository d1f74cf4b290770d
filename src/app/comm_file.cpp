#include "app/comm_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tlx {
namespace {

// The two fields must end within the file's first bytes; only those are read, so a huge or
// binary file cannot stall start-up.
constexpr qsizetype FieldsWithin = 256;

std::optional<qint16> parseField(const QByteArray& field) {
    const QByteArray trimmed = field.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        const bool sign = i == 0 && (c == '-' || c == '+');
        if (!sign && (c < '0' || c > '9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    if (!ok || value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<qint16>(value);
}

bool isSeparator(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

} // namespace

QString commFilePath(const QString& settingsDir) {
    return QDir(settingsDir).filePath(QStringLiteral("comm.set"));
}

std::optional<CommSettings> parseCommFile(const QByteArray& start) {
    QByteArray content = start.left(FieldsWithin);
    if (start.size() > FieldsWithin) {
        // A field cut by the bound is no field: keep what ends at a separator.
        qsizetype end = content.size();
        while (end > 0 && !isSeparator(content[end - 1]))
            --end;
        content.truncate(end);
    }
    qsizetype pos = 0;
    QByteArray fields[2];
    for (QByteArray& field : fields) {
        const qsizetype start = pos;
        while (pos < content.size() && !isSeparator(content[pos]))
            ++pos;
        field = content.mid(start, pos - start);
        if (pos < content.size() && content[pos] == '\r' && pos + 1 < content.size() &&
            content[pos + 1] == '\n')
            ++pos;
        ++pos;
    }
    const auto port = parseField(fields[0]);
    const auto rate = parseField(fields[1]);
    if (!port || !rate)
        return std::nullopt;
    return CommSettings{*port, *rate};
}

QByteArray formatCommFile(const CommSettings& settings) {
    return QByteArray::number(settings.CommNum) + ',' + QByteArray::number(settings.CommRate) +
           "\r\n";
}

std::optional<CommSettings> readCommFile(const QString& path) {
    // Only a plain file: opening a FIFO in its place would wait for a writer forever.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseCommFile(file.read(FieldsWithin + 1));
}

bool writeCommFile(const QString& path, const CommSettings& settings) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray line = formatCommFile(settings);
    // commit() renames even when the buffered bytes did not all reach the disk.
    if (file.write(line) != line.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace tlx
