#include "ui/indicator_stack.h"

#include <QPainter>
#include <QRadialGradient>

namespace tlx {
namespace {

struct DiscColours {
    QColor body;
    QColor rim;
    QColor highlight;
    QColor square; // transparent: no square behind the disc
};

DiscColours coloursOf(Indicator indicator) {
    switch (indicator) {
    case Indicator::NotConnected:
        return {QColor(255, 0, 0), QColor(0, 0, 0), QColor(255, 255, 255), Qt::transparent};
    case Indicator::Yellow:
        return {QColor(250, 238, 2), QColor(31, 30, 0), QColor(254, 253, 223),
                QColor(212, 208, 200)};
    case Indicator::Connected:
        return {QColor(40, 250, 2), QColor(86, 162, 2), QColor(255, 255, 255),
                QColor(212, 208, 200)};
    }
    return {};
}

int slot(Indicator indicator) {
    return static_cast<int>(indicator);
}

} // namespace

QPixmap IndicatorStack::disc(Indicator indicator) {
    const DiscColours c = coloursOf(indicator);
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is filled first. The transparent fill also gives
    // it the alpha channel that add() tests for.
    pixmap.fill(c.square);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.rim, 1.0));
    p.setBrush(c.body);
    // The pen is centred on the outline, so the rim reaches from 1.0 to 15.0 and is not clipped.
    p.drawEllipse(QRectF(1.5, 1.5, 13.0, 13.0));
    p.setPen(Qt::NoPen);
    p.setBrush(c.highlight);
    p.drawEllipse(QRectF(4.5, 4.0, 3.5, 3.0));
    return pixmap;
}

void IndicatorStack::add(Indicator indicator, QLabel* image) {
    images_[slot(indicator)] = image;
    const QPixmap pixmap = disc(indicator);
    image->setPixmap(pixmap);
    image->setScaledContents(true);
    // A disc on its own square covers its image: bringing it to the front then repaints it alone,
    // not the frame and the discs behind it.
    image->setAttribute(Qt::WA_OpaquePaintEvent, !pixmap.hasAlphaChannel());
}

void IndicatorStack::bringToFront(Indicator indicator) {
    QLabel* image = images_[slot(indicator)];
    if (!image)
        return;
    if (!image->testAttribute(Qt::WA_OpaquePaintEvent) || !image->updatesEnabled()) {
        image->raise();
        return;
    }
    // raise() marks its rectangle for a repaint from the window down through the frame; an
    // opaque disc covers every pixel of it, so that its own repaint alone draws the same.
    image->setUpdatesEnabled(false);
    image->raise();
    image->setUpdatesEnabled(true);
}

Indicator IndicatorStack::front() const {
    Indicator best = Indicator::NotConnected;
    // Below any real child index, so the first label found wins; with no labels the answer stays
    // NotConnected.
    qsizetype bestPosition = -1;
    for (Indicator i : {Indicator::NotConnected, Indicator::Yellow, Indicator::Connected}) {
        const QLabel* image = images_[slot(i)];
        if (!image || !image->parentWidget())
            continue;
        // Later siblings are drawn on top.
        const qsizetype position = image->parentWidget()->children().indexOf(image);
        // With the labels at child positions 3, 5 and 4 the result is Yellow.
        if (position > bestPosition) {
            bestPosition = position;
            best = i;
        }
    }
    return best;
}

} // namespace tlx
