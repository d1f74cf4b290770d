#include "ui/frame_text_box.h"

#include <QBackingStore>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace tlx {
namespace {

// The empty box and a reply or two; more would be a technician scrolling through a long one.
constexpr std::size_t MaxLooks = 4;

// The backing store's own format, so that glyphs are smoothed as they are on screen.
QImage::Format screenFormat(const QWidget& widget) {
    if (const QWidget* window = widget.window(); window && window->backingStore()) {
        const QPaintDevice* device = window->backingStore()->paintDevice();
        if (device && device->devType() == QInternal::Image)
            return static_cast<const QImage*>(device)->format();
    }
    return QImage::Format_ARGB32_Premultiplied;
}

} // namespace

FrameTextBox::LookKey FrameTextBox::currentKey() const {
    const QWidget* area = viewport();
    return {toPlainText(),
            area->size(),
            area->devicePixelRatio(),
            verticalScrollBar()->value(),
            horizontalScrollBar()->value(),
            static_cast<int>(palette().currentColorGroup()),
            palette().cacheKey(),
            area->palette().cacheKey(),
            static_cast<int>(layoutDirection()),
            isEnabled()};
}

bool FrameTextBox::leftAlone() const {
    return !hasFocus() && !textCursor().hasSelection() && !dragOver_ && extraSelections().isEmpty();
}

void FrameTextBox::paintEvent(QPaintEvent* event) {
    if (drawingLook_ || !leftAlone()) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    const LookKey key = currentKey();
    const auto look = std::find_if(looks_.cbegin(), looks_.cend(),
                                   [&key](const auto& entry) { return entry.first == key; });
    if (look == looks_.cend()) {
        QPlainTextEdit::paintEvent(event);
        if (!keepPosted_) {
            keepPosted_ = true;
            QMetaObject::invokeMethod(this, &FrameTextBox::keepLook, Qt::QueuedConnection);
        }
        return;
    }
    QPainter painter(viewport());
    painter.drawImage(0, 0, look->second);
}

void FrameTextBox::keepLook() {
    keepPosted_ = false;
    if (!leftAlone() || !viewport()->isVisible())
        return;
    const LookKey key = currentKey();
    if (std::any_of(looks_.cbegin(), looks_.cend(),
                    [&key](const auto& entry) { return entry.first == key; }))
        return;
    if (looks_.size() >= MaxLooks)
        looks_.clear();
    QWidget* area = viewport();
    const qreal ratio = area->devicePixelRatio();
    QImage image((QSizeF(area->size()) * ratio).toSize(), screenFormat(*this));
    image.setDevicePixelRatio(ratio);
    drawingLook_ = true;
    area->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    drawingLook_ = false;
    looks_.emplace_back(key, image);
}

void FrameTextBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::PaletteChange)
        looks_.clear();
    QPlainTextEdit::changeEvent(event);
}

bool FrameTextBox::viewportEvent(QEvent* event) {
    // A drag over the box draws where it would drop.
    if (event->type() == QEvent::DragEnter)
        dragOver_ = true;
    else if (event->type() == QEvent::DragLeave || event->type() == QEvent::Drop)
        dragOver_ = false;
    return QPlainTextEdit::viewportEvent(event);
}

} // namespace tlx
