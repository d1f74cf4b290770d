#pragma once

#include <QImage>
#include <QScrollBar>

#include <tuple>
#include <vector>

class QStyleOptionSlider;

namespace tlx {

// The frame text box's scroll bar, made cheap to repaint at every poll: it repaints only when
// what it shows changed, and while the mouse leaves it alone it draws each look once and then
// copies it. A new text sets its range and steps again each time, and the style's drawing of a
// scroll bar costs more than the text. A look that covers every pixel makes the bar opaque, so
// that its repaint draws neither the box's frame nor the window beneath it.
class QuietScrollBar : public QScrollBar {
    Q_OBJECT
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    using Shown = std::tuple<int, int, int, int, int, bool>;
    Shown shown() const;

    // Everything of the style option that the drawing depends on.
    using LookKey = std::tuple<int, int, int, int, int, int, int, int, int, bool, qint64, QSize>;
    static LookKey keyOf(const QStyleOptionSlider& option);

    Shown last_{-1, -1, -1, -1, -1, false};
    bool pressed_ = false;
    struct Look {
        LookKey key;
        QImage image;
        bool opaque; // every pixel covered: what lies beneath need not be drawn first
    };
    // The looks drawn so far; the range toggles as the text gains or loses a line.
    std::vector<Look> looks_;
};

} // namespace tlx
