#pragma once

#include <QGroupBox>
#include <QRegion>
#include <QSize>

namespace tlx {

// A frame with a caption that skips repaints that cannot touch its line or caption. A child that
// changes inside it then repaints without the caption's text being laid out and drawn again,
// which otherwise costs more than the child itself at every poll.
class FrameBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The pixels the frame draws, found by drawing it on a transparent image outside any paint.
    void measure();
    bool measured() const { return drawnFor_ == size() && drawnTitle_ == title(); }

    QRegion drawn_;
    QSize drawnFor_;
    QString drawnTitle_;
    bool measuring_ = false;
    bool measurePosted_ = false;
};

} // namespace tlx
