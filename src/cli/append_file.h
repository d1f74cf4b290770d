#pragma once

#include <QFile>
#include <QString>

namespace tlx::cli {

// A CSV file that is only ever appended to, a whole line at a time: a line that cannot be
// written whole is taken back, so that the file always ends at a newline.
class AppendFile {
public:
    // Opens the file at path (empty: standard output) for appending. A file that holds anything
    // must begin with the header line and gets a newline first when it does not end in one; a
    // new or empty one gets the header.
    bool open(const QString& path, const QString& header);

    // Writes the line and its newline whole, or nothing.
    bool appendLine(const QString& line);

    // Why the last open or write failed, naming the file and with the system's reason.
    QString failure() const { return failure_; }
    // The file's name as given, or "standard output".
    QString name() const;

private:
    bool append(const QByteArray& bytes);
    bool fail(const QString& why);

    QFile file_;
    QString path_;
    QString failure_;
    qint64 end_ = -1; // the size after the last whole line; -1 when not a regular file
};

} // namespace tlx::cli
