/*
 * Draws the scroll bar from cached images and drops change notifications that would alter no
 * pixel. sliderChange first compares the bar's values with the last ones, then the look they would
 * give with what the last paint left. paintEvent finds or draws that look and records its pixel
 * number in paintedPixels_, which the next sliderChange reads. Hover, press and drag bypass the
 * cache and reset that number to -1, so that the next change repaints.
 */
#include "ui/quiet_scroll_bar.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace tlx {
namespace {

// A few looks cover a text box whose text changes; more would be a scroll bar in use.
constexpr std::size_t MaxLooks = 8;

// Reads each pixel as a 32-bit QRgb, so the image must have a 32-bit ARGB format, as paintEvent's
// has. One pixel with alpha 254 is enough for false.
bool coversEveryPixel(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb p) { return qAlpha(p) == 255; }))
            return false;
    }
    return true;
}

} // namespace

QuietScrollBar::Shown QuietScrollBar::shown() const {
    return {minimum(), maximum(), pageStep(), singleStep(), sliderPosition(), isSliderDown()};
}

QuietScrollBar::LookKey QuietScrollBar::keyOf(const QStyleOptionSlider& o) {
    return {static_cast<int>(o.state),
            static_cast<int>(o.activeSubControls),
            o.minimum,
            o.maximum,
            o.sliderPosition,
            o.pageStep,
            o.singleStep,
            static_cast<int>(o.orientation),
            static_cast<int>(o.direction),
            o.upsideDown,
            o.palette.cacheKey(),
            o.rect.size()};
}

// Both looksAsPainted and paintEvent start from this option; if they built it differently, their
// keys would not match.
QStyleOptionSlider QuietScrollBar::lookOption() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    return option;
}

std::vector<QuietScrollBar::Look>::iterator QuietScrollBar::findLook(const LookKey& key) {
    return std::find_if(looks_.begin(), looks_.end(),
                        [&key](const Look& entry) { return entry.key == key; });
}

bool QuietScrollBar::looksAsPainted() {
    if (paintedPixels_ < 0 || underMouse() || pressed_ || isSliderDown())
        return false;
    // A look not drawn yet has no pixel number to compare, so it counts as different and gets
    // painted.
    const auto look = findLook(keyOf(lookOption()));
    return look != looks_.end() && look->pixels == paintedPixels_;
}

void QuietScrollBar::sliderChange(SliderChange change) {
    const Shown now = shown();
    // Shown does not hold the orientation, so a change of it must pass both tests unchecked.
    if (change != SliderOrientationChange && now == last_)
        return;
    last_ = now;
    if (change != SliderOrientationChange && looksAsPainted())
        return;
    QScrollBar::sliderChange(change);
}

void QuietScrollBar::paintEvent(QPaintEvent* event) {
    // Under the mouse the style shows hover and pressed parts that only QScrollBar knows.
    if (underMouse() || pressed_ || isSliderDown()) {
        paintedPixels_ = -1;
        QScrollBar::paintEvent(event);
        return;
    }
    const QStyleOptionSlider option = lookOption();
    const LookKey key = keyOf(option);
    auto look = findLook(key);
    if (look == looks_.end()) {
        // nextPixels_ keeps counting after the clear, so a number from a dropped look cannot come
        // back for a different image.
        if (looks_.size() >= MaxLooks)
            looks_.clear();
        const qreal ratio = devicePixelRatio();
        // The image is sized in device pixels: a 17 by 100 bar at ratio 1.5 gets 26 by 150.
        QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter onImage(&image);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &onImage, this);
        onImage.end();
        const auto same = std::find_if(looks_.begin(), looks_.end(), [&image](const Look& entry) {
            return entry.image == image;
        });
        // The number is read before push_back, which may invalidate the iterator.
        const int pixels = same != looks_.end() ? same->pixels : nextPixels_++;
        looks_.push_back({key, image, coversEveryPixel(image), pixels});
        look = looks_.end() - 1;
    }
    paintedPixels_ = look->pixels;
    if (testAttribute(Qt::WA_OpaquePaintEvent) != look->opaque)
        setAttribute(Qt::WA_OpaquePaintEvent, look->opaque);
    QPainter painter(this);
    painter.drawImage(0, 0, look->image);
}

void QuietScrollBar::changeEvent(QEvent* event) {
    // The key does not name the style, so looks drawn by the old one would still match.
    if (event->type() == QEvent::StyleChange) {
        looks_.clear();
        paintedPixels_ = -1;
    }
    QScrollBar::changeEvent(event);
}

void QuietScrollBar::enterEvent(QEnterEvent* event) {
    // Under the mouse QScrollBar draws itself, and its look may leave pixels to what is beneath.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QScrollBar::enterEvent(event);
}

void QuietScrollBar::mousePressEvent(QMouseEvent* event) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Set before the base handler, so that changes and paints it causes already bypass the cache.
    pressed_ = true;
    QScrollBar::mousePressEvent(event);
}

void QuietScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    QScrollBar::mouseReleaseEvent(event);
}

} // namespace tlx
