#include "ui/fonts.h"

#include <QFont>
#include <QStringList>

namespace tlx {

void registerFontSubstitutions() {
    // 宋体 sets Latin letters and blanks half an em wide and Chinese a full em, and the window
    // lines captions up with blanks on that basis: the monospaced CJK face keeps those metrics.
    const QStringList song{
        QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("WenQuanYi Micro Hei")};
    const QStringList serif{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                            QStringLiteral("WenQuanYi Micro Hei")};
    const QStringList sans{QStringLiteral("Noto Sans CJK SC"),
                           QStringLiteral("WenQuanYi Micro Hei"),
                           QStringLiteral("Noto Serif CJK SC")};
    const QStringList latinSans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    for (const char* family : {"宋体", "SimSun", "新宋体", "NSimSun"})
        QFont::insertSubstitutions(QString::fromUtf8(family), song);
    QFont::insertSubstitutions(QStringLiteral("Perpetua Titling MT"), serif);
    for (const char* family : {"黑体", "SimHei"})
        QFont::insertSubstitutions(QString::fromUtf8(family), sans);
    for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif"})
        QFont::insertSubstitutions(QString::fromUtf8(family), latinSans + sans);
}

QFont windowFont() {
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(9);
    return font;
}

} // namespace tlx
