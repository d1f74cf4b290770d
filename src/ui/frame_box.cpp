#include "ui/frame_box.h"

#include <QBitmap>
#include <QImage>
#include <QPaintEvent>

namespace tlx {

void FrameBox::measure() {
    measurePosted_ = false;
    if (measured())
        return;
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    measuring_ = true;
    render(&image, QPoint(), QRegion(), {});
    measuring_ = false;
    const QRegion drawn(QBitmap::fromImage(image.createAlphaMask()));
    // One pixel more on every side: text drawn on an opaque background may be smoothed wider.
    drawn_ = drawn.translated(-1, 0) + drawn.translated(1, 0);
    drawn_ += drawn_.translated(0, -1) + drawn_.translated(0, 1);
    drawnFor_ = size();
    drawnTitle_ = title();
}

void FrameBox::paintEvent(QPaintEvent* event) {
    if (!measuring_ && measured() && !event->region().intersects(drawn_))
        return;
    // Drawing on an image inside a paint event would disturb this one: measure afterwards.
    if (!measuring_ && !measured() && !measurePosted_) {
        measurePosted_ = true;
        QMetaObject::invokeMethod(this, &FrameBox::measure, Qt::QueuedConnection);
    }
    QGroupBox::paintEvent(event);
}

void FrameBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        drawnFor_ = QSize();
    QGroupBox::changeEvent(event);
}

} // namespace tlx
