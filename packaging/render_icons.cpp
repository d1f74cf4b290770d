// Writes the window's icon as PNG files for the desktop's icon theme, one per size given:
// FOLDER/NxN/apps/tlx3097.png.
#include "ui/app_icon.h"

#include <QDir>
#include <QString>

#include <cstdio>

namespace {

constexpr int LargestSize = 1024;

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        // Sizes are checked one by one as they are reached, so files for the sizes before a bad
        // one are already written.
        if (!ok || size < 1 || size > LargestSize) {
            std::fprintf(stderr, "%s: not a size from 1 to %d\n", argv[i], LargestSize);
            return 2;
        }
        // Both %1 marks take the same number: 48 gives 48x48/apps.
        const QString apps = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = folder.filePath(apps + QStringLiteral("/tlx3097.png"));
        // The folder has to come first, because save() does not create it; mkpath() also succeeds
        // when it already exists.
        if (!folder.mkpath(apps) || !tlx::appIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
