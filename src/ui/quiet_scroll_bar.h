#pragma once

#include <QImage>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <tuple>
#include <vector>

namespace tlx {

// The frame text box's scroll bar, made cheap to repaint at every poll: it repaints only when
// what it shows changed, and while the mouse leaves it alone it draws each look once and then
// copies it. A new text sets its range and steps again each time, and the style's drawing of a
// scroll bar costs more than the text; a change whose look has the pixels already shown (a range
// of 0 or 1 with a page of 1 draws no handle either way) repaints nothing. A look that covers
// every pixel makes the bar opaque, so that its repaint draws neither the box's frame nor the
// window beneath it.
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
    QStyleOptionSlider lookOption() const;

    Shown last_{-1, -1, -1, -1, -1, false};
    bool pressed_ = false;
    struct Look {
        LookKey key;
        QImage image;
        bool opaque; // every pixel covered: what lies beneath need not be drawn first
        int pixels;  // the same for looks whose images are equal
    };
    // The looks drawn so far; the range toggles as the text gains or loses a line.
    std::vector<Look> looks_;
    std::vector<Look>::iterator findLook(const LookKey& key);
    // Whether the bar as it is now would draw the pixels its last paint left.
    bool looksAsPainted();
    int paintedPixels_ = -1; // the pixels of the look last painted; -1: none or not known
    int nextPixels_ = 0;
};

} // namespace tlx
