/*
 * Draws a corner-to-corner line in the palette's text colour and lets mouse events pass to the
 * widget beneath.
 */
#include "ui/slanted_line.h"

#include <QPainter>

namespace tlx {

SlantedLine::SlantedLine(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SlantedLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(width() - 1, 0, 0, height() - 1);
}

} // namespace tlx
