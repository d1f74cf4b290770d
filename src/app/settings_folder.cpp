#include "app/settings_folder.h"

#include "app/comm_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tlx {

QString settingsFolder(const QString& programDir) {
    if (QFileInfo::exists(commFilePath(programDir)) || QFileInfo(programDir).isWritable())
        return programDir;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("tlx3097"));
}

} // namespace tlx
