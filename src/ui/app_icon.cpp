/*
 * Paints the icon with vector shapes on a transparent image, back to front: panel, thermometer,
 * drop. appIcon() wraps the same drawing at its own grid size.
 */
#include "ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tlx {
namespace {

// The drawing's own grid; other sizes scale it.
constexpr int DrawnSize = 32;

} // namespace

QImage appIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are grid units; at size 64 each one covers two pixels.
    p.scale(qreal(size) / DrawnSize, qreal(size) / DrawnSize);
    p.setPen(QPen(QColor(30, 30, 30), 1.0));
    p.setBrush(QColor(20, 40, 60));
    // The half-unit inset keeps the one-unit outline inside the image.
    p.drawRoundedRect(QRectF(0.5, 0.5, 31.0, 31.0), 4, 4);
    // Thermometer.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 235));
    p.drawRoundedRect(QRectF(7, 4, 6, 18), 3, 3);
    p.drawEllipse(QRectF(5, 19, 10, 10));
    p.setBrush(QColor(230, 40, 30));
    p.drawRect(QRectF(9, 11, 2, 11));
    p.drawEllipse(QRectF(7, 21, 6, 6));
    // Drop.
    QPainterPath drop;
    drop.moveTo(23, 6);
    drop.cubicTo(27, 13, 29, 16, 29, 20);
    // Starts at (29, 20), where the curve ended, and sweeps clockwise under the drop to (17, 20).
    drop.arcTo(QRectF(17, 14, 12, 12), 0, -180);
    drop.cubicTo(17, 16, 19, 13, 23, 6);
    p.setBrush(QColor(60, 170, 250));
    p.drawPath(drop);
    return image;
}

QIcon appIcon() {
    return QIcon(QPixmap::fromImage(appIconImage(DrawnSize)));
}

} // namespace tlx
