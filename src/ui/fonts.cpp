#include "ui/fonts.h"

#include <QFont>
#include <QStringList>

namespace tlx {

void registerFontSubstitutions()
{
    const QStringList serif{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                            QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList sans{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                           QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Serif CJK SC")};
    for (const char* family : {"宋体", "SimSun", "新宋体", "NSimSun", "Perpetua Titling MT"})
        QFont::insertSubstitutions(QString::fromUtf8(family), serif);
    for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "黑体", "SimHei"})
        QFont::insertSubstitutions(QString::fromUtf8(family), sans);
}

} // namespace tlx
