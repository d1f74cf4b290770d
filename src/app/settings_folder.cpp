#include "app/settings_folder.h"

#include "app/comm_file.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace tlx {

QString settingsFolder(const QString& programDir) {
    if (QFileInfo::exists(commFilePath(programDir)) || QFileInfo(programDir).isWritable())
        return programDir;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

} // namespace tlx
