#pragma once

#include <QImage>
#include <QPlainTextEdit>

#include <tuple>
#include <vector>

namespace tlx {

// The frame text box (txtState). At every poll it shows the same two texts in turn, empty at the
// request and the reply's bytes at the reply, and laying out and drawing the glyphs costs more
// than the rest of the repaint. While nobody works in the box (no focus, no selection, no drag
// over it) it draws each look of its text area once, on an image outside any paint, and then
// copies it.
class FrameTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Everything the drawing of the text area depends on while the box is left alone, but for
    // its font and style: a change of either forgets every look.
    using LookKey = std::tuple<QString, QSize, qreal, int, int, int, qint64, qint64, int, bool>;
    LookKey currentKey() const;
    bool leftAlone() const;
    // Draws the current look on an image; posted from a paint, which an image drawn inside it
    // would disturb.
    void keepLook();

    std::vector<std::pair<LookKey, QImage>> looks_;
    bool drawingLook_ = false;
    bool keepPosted_ = false;
    bool dragOver_ = false;
};

} // namespace tlx
