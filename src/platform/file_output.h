#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

// Writing an open file by its descriptor (QFile::handle()), whole lines or nothing.
namespace tlx::platform {

// Standard output's descriptor, for QFile::open.
int standardOutputHandle();

// The size of the open file, when it is a regular file.
std::optional<qint64> regularFileSize(int handle);

struct WriteResult {
    qsizetype written = 0;
    QString error; // the system's reason when not everything was written
};

// Writes all the bytes, as far as the system lets it.
WriteResult writeAll(int handle, QByteArrayView bytes);

// Cuts the file back to size.
bool truncateTo(int handle, qint64 size);

} // namespace tlx::platform
