#include "app/settings_folder.h"

#include "app/comm_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace tlx {
namespace {

bool folderWritable(const QString& dir) {
#ifdef Q_OS_WIN
    // Windows calls a folder writable by its read-only flag alone, which Program Files does not
    // carry: a file made there tells.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("tlx3097-XXXXXX.tmp")));
    return probe.open();
#else
    return QFileInfo(dir).isWritable();
#endif
}

} // namespace

QString settingsFolder(const QString& programDir) {
    if (QFileInfo::exists(commFilePath(programDir)) || folderWritable(programDir))
        return programDir;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("tlx3097"));
}

} // namespace tlx
