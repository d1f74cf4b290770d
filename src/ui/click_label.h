/*
 * Emits clicked() when the left button is released inside the label, so dragging off it before
 * letting go cancels the click.
 */
#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace tlx {

// A label with a click event.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit clicked();
        QLabel::mouseReleaseEvent(event);
    }
};

} // namespace tlx
